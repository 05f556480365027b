// A corpus of sample texts and their compressed forms, made at test time by
// the reference compressors (python modules and command-line tools) so every
// decoder is checked against streams it did not write itself.
//
// The generator script prints records: one line "name<TAB>kind<TAB>sample
// index<TAB>size" followed by size raw bytes. Records of kind "plain" are the
// samples; every other record is a compressed form of sample `index`.
#pragma once

#include "ZBytes.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZCodecRecord {
    std::string name;
    std::string kind;
    int sample = 0;
    std::string data;
};

struct ZCodecCorpus {
    std::vector<std::string> samples;
    std::vector<ZCodecRecord> streams;
};

// The python prelude that defines the samples, `rec(name, kind, index, data)`
// and `tool(args, data)` (runs a command-line compressor on data), and writes
// the samples first. A test appends the lines that compress them.
extern const char* const kZCodecCorpusPrelude;

// Runs prelude + script; false (with a message in *error) when python fails
// or the output cannot be parsed.
bool ZMakeCodecCorpus(const std::string& script, ZCodecCorpus* corpus, std::string* error);

// The corpus of `script`, made once per test program; a failure to make it
// is reported as a test failure and gives an empty corpus.
const ZCodecCorpus& ZSharedCodecCorpus(const char* script);

// The bytes as a std::string, for comparisons with the samples.
std::string ZBytesText(const ZBytes& bytes);
