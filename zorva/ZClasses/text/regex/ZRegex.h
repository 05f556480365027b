// A Perl-style regular expression over UTF-8 text, compiled to a small
// instruction program and run by a backtracking matcher. Program size,
// nesting, backtrack depth and work per search are all bounded, so a
// user-supplied pattern can neither hang nor exhaust the process: a search
// that runs out of its step budget fails with kErrBudget.
//
// Offsets are byte offsets. "." and classes consume one code point;
// ignore-case, \d, \w, \s and \b are ASCII-only.
#pragma once

#include <cstdint>

#include "ZString.h"

struct ZRegexInst {
    uint8_t op;
    uint8_t small;
    int32_t a, x, y;
};

struct ZRegexClass {
    uint32_t bits[8]; // code points 0-255
    int32_t firstRange;
    int32_t rangeCount;
    bool negated;
};

struct ZRegexRange {
    uint32_t first, last;
};

struct ZRegexNode;
struct ZRegexMatcher;

class ZRegex {
public:
    enum Flags { kIgnoreCase = 1, kMultiline = 2, kDotAll = 4 };
    enum Error {
        kErrNone = 0,
        kErrNullPattern = 1,
        kErrUnclosedGroup = 2,
        kErrUnmatchedParen = 3,
        kErrUnclosedClass = 4,
        kErrClassRange = 5,
        kErrNothingToRepeat = 6,
        kErrRepeatCount = 7,
        kErrTrailingBackslash = 8,
        kErrEscape = 9,
        kErrGroupSyntax = 10,
        kErrTooManyGroups = 12,
        kErrNoSuchGroup = 13,
        kErrNestingDepth = 14,
        kErrProgramSize = 15,
        kErrOutOfMemory = 16,
        kErrNotCompiled = 17,
        kErrBudget = 18,
    };
    static constexpr int32_t kMaxGroups = 32;
    // Search's out array: [0] group count + 1, [1 + g] start of group g,
    // [1 + 33 + g] its end; -1 for groups that did not take part.
    static constexpr int32_t kOutSize = 67;

    ZRegex();
    ~ZRegex();
    ZRegex(const ZRegex&) = delete;
    ZRegex& operator=(const ZRegex&) = delete;

    // Replaces any earlier program; on failure ErrorCode/ErrorPosition say
    // what and where (byte offset in the pattern).
    bool Compile(const char* pattern, int32_t flags);
    // True when a match begins at or after `start`.
    bool Search(const char* text, int32_t start, int32_t* out = nullptr);
    // The same over exactly `length` bytes, which need no terminator; a NUL
    // among them is an ordinary byte. Callers that know the length save
    // measuring the whole text when the match comes early.
    bool Search(const char* text, int32_t length, int32_t start, int32_t* out);
    void Clear();

    int32_t ErrorCode() const { return error; }
    int32_t ErrorPosition() const { return errorPos; }
    const ZString& Pattern() const { return pattern; }
    int32_t InstructionCount() const { return instCount; }

private:
    friend struct ZRegexParser;
    friend struct ZRegexCompiler;
    friend struct ZRegexMatcher;
    int32_t NextCandidate(const uint8_t* s, int32_t pos, int32_t len) const;
    bool PrefixAt(const uint8_t* s, int32_t avail) const;
    int32_t PrefixScan(const uint8_t* s, int32_t pos, int32_t len) const;
    friend bool ZRegexClassMatches(const ZRegex* re, const ZRegexClass& cls, uint32_t cp);

    ZRegexInst* program = nullptr;
    int32_t instCount = 0, instCap = 0;
    ZRegexClass* classes = nullptr;
    int32_t classCount = 0, classCap = 0;
    ZRegexRange* ranges = nullptr;
    int32_t rangeCount = 0, rangeCap = 0;
    int32_t groupCount = 0;
    int32_t slotCount = 0;
    int32_t flags = 0;
    bool hasBackrefs = false;
    bool hasSubMatches = false;
    bool anchored = false;
    bool canMatchEmpty = false;
    uint32_t firstBytes[8] = {};
    bool useFirstBytes = false;
    // When the set holds one to eight bytes that never sit inside a code
    // point (not 80-BF; from three on, ASCII only), the search jumps
    // straight to them.
    static constexpr int32_t kMaxFirstByteValues = 8;
    int32_t firstByteCount = 0;
    uint8_t firstByteValues[kMaxFirstByteValues] = {};
    // An ASCII byte every match holds after its start (matched exactly), or
    // -1: once it no longer occurs in the rest of the text, no later start
    // can match.
    int32_t requiredByte = -1;
    // For a pattern that is an alternation whose every branch opens with
    // two ASCII literals: their first two bytes, hashed case-blind into
    // 4096 bits. A position whose two bytes hit a clear bit cannot match.
    bool usePairs = false;
    uint32_t pairs[128] = {};
    // Leading literal bytes of every match (lower case where folded).
    static constexpr int32_t kMaxPrefix = 16;
    int32_t prefixLength = 0;
    uint8_t prefix[kMaxPrefix] = {};
    bool prefixFold[kMaxPrefix] = {};
    char* groupNames = nullptr; // offsets by group number, then the names
    ZString pattern;
    int32_t error = 0;
    int32_t errorPos = -1;
};

// Grows *array to hold at least `need` elements of `size` bytes (capacity
// 16, then doubling). False when the byte size would exceed 0x7ffffffe or
// memory runs out; the old array is kept then.
bool ZRegexGrowArray(void** array, int32_t* capacity, int32_t need, int32_t size);

// One code point by RFC 3629; ill-formed bytes give U+FFFD and length 1.
int32_t ZRegexDecodeUtf8(const char* text, int32_t len, uint32_t* cp);
