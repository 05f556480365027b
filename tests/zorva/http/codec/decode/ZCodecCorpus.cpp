/*
 * Runs a Python script that prints samples and their compressed forms, and cuts its output into
 * records by the size each header line announces. The shared prelude goes in front of the caller's
 * script, so samples are printed before any stream that refers to them by index. Results are
 * cached per script for the life of the test program.
 */
#include "ZCodecCorpus.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

// The fixed seed keeps samples equal between runs. FAR repeats a random block of 150000 bytes
// after three others, so its only long matches lie 150003 bytes back. A failing compressor raises
// through check=True, which makes python exit with an error.
const char* const kZCodecCorpusPrelude = R"PY(
import sys, random, json, subprocess
rng = random.Random(7)
letters = 'abcdefghijklmnopqrstuvwxyz'
words = [''.join(rng.choice(letters) for _ in range(rng.randint(1, 9))) for _ in range(700)]
text = ' '.join(rng.choice(words) + ('.\n' if rng.random() < 0.05 else '')
                for _ in range(14000)).encode()[:65536]
mails = '\n'.join(json.dumps({'id': i, 'subject': ' '.join(rng.choice(words) for _ in range(5)),
                              'from': rng.choice(words) + '@example.org',
                              'flags': rng.randint(0, 15)}) for i in range(600)).encode()
noise = rng.randbytes(8192)
runs = b''.join(bytes([rng.randint(0, 3)]) * rng.randint(1, 300) for _ in range(150))
block = rng.randbytes(150000)
far = block + b'xyz' + block
samples = [b'', b'a', text, mails, noise, runs, far]
EMPTY, ONE, TEXT, MAILS, NOISE, RUNS, FAR = range(7)
_stdout = sys.stdout.buffer
def rec(name, kind, index, data):
    _stdout.write(('%s\t%s\t%d\t%d\n' % (name, kind, index, len(data))).encode())
    _stdout.write(data)
def tool(args, data):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout
for i, s in enumerate(samples):
    rec('sample%d' % i, 'plain', i, s)
)PY";

bool ZMakeCodecCorpus(const std::string& script, ZCodecCorpus* corpus, std::string* error) {
    int code = -1;
    std::string out = ztest::RunPython(std::string(kZCodecCorpusPrelude) + script, "", &code);
    if (code != 0) {
        *error = "python exited with " + std::to_string(code);
        return false;
    }
    size_t at = 0;
    while (at < out.size()) {
        size_t eol = out.find('\n', at);
        if (eol == std::string::npos) break;
        std::string line = out.substr(at, eol - at);
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos) break;
        ZCodecRecord r;
        r.name = line.substr(0, t1);
        r.kind = line.substr(t1 + 1, t2 - t1 - 1);
        r.sample = atoi(line.c_str() + t2 + 1);
        size_t size = size_t(strtoull(line.c_str() + t3 + 1, nullptr, 10));
        // A record cut short leaves `at` at its start, so the final check reports an error.
        if (eol + 1 + size > out.size()) break;
        r.data = out.substr(eol + 1, size);
        at = eol + 1 + size;
        if (r.kind == "plain") {
            // Samples are stored in printed order, which is what makes a stream's sample number a
            // valid index here.
            corpus->samples.push_back(r.data);
        } else {
            corpus->streams.push_back(std::move(r));
        }
    }
    if (at != out.size() || corpus->samples.empty()) {
        *error = "unreadable corpus output";
        return false;
    }
    return true;
}

const ZCodecCorpus& ZSharedCodecCorpus(const char* script) {
    // The key is the pointer, not the text, so equal scripts at different addresses are run
    // separately. References into a std::map stay valid when later scripts are added.
    static std::map<const char*, ZCodecCorpus> made;
    auto it = made.find(script);
    if (it != made.end()) return it->second;
    // The entry exists before python runs, so a failed attempt is kept as well: later callers get
    // it without a second run or a second reported failure.
    ZCodecCorpus& corpus = made[script];
    std::string error;
    if (!ZMakeCodecCorpus(script, &corpus, &error)) ADD_FAILURE() << error;
    return corpus;
}

std::string ZBytesText(const ZBytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
}
