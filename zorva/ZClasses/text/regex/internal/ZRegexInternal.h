// Shared between the regex parser, compiler and matcher: the node tree,
// the opcodes and the class helpers. Not part of the public contract.
#pragma once

#include <cstdint>

#include "ZRegex.h"

enum ZRegexOp : uint8_t {
    kOpByte = 1,
    kOpByteFold = 2,
    kOpAnyNoNewline = 3,
    kOpAny = 4,
    kOpClass = 5,
    kOpSplit = 6,
    kOpJump = 7,
    kOpSave = 8,
    kOpLoopMark = 9,
    kOpLoopCheck = 10,
    kOpLineStart = 11,
    kOpLineEnd = 12,
    kOpTextStart = 13,
    kOpTextEnd = 14,
    kOpWordBoundary = 15,
    kOpNotWordBoundary = 16,
    kOpBackref = 17,
    kOpLookahead = 18,
    kOpLookbehind = 19,
    kOpAtomic = 20,
    kOpEnd = 21,
};

enum ZRegexNodeType : uint8_t {
    kNodeEmpty,
    kNodeLiteral,   // value = code point, flag = ignore case
    kNodeAny,       // flag = dot matches all
    kNodeClass,     // value = class index
    kNodeGroup,     // value = group number (0: no capture)
    kNodeSeq,       // children
    kNodeAlt,       // children
    kNodeRepeat,    // min, max (-1 unbounded), flag = greedy
    kNodeLineStart, // flag = multiline
    kNodeLineEnd,
    kNodeTextStart,
    kNodeTextEnd,
    kNodeWordBoundary,
    kNodeNotWordBoundary,
    kNodeBackref,   // value = group, flag = ignore case
    kNodeLookahead, // flag = negated
    kNodeLookbehind,
    kNodeAtomic,
};

struct ZRegexNode {
    uint8_t type;
    uint8_t flag;
    int32_t value;
    int32_t min, max;
    int32_t child; // first child, -1 none
    int32_t next;  // next sibling, -1 none
};

struct ZRegexNamedRef {
    int32_t node;
    int32_t nameOffset; // in the parser's name text
    int32_t position;
};

// Parses a pattern into nodes; the first error is kept on the regex.
struct ZRegexParser {
    ZRegex* re;
    const char* src;
    int32_t len;
    int32_t pos;
    int32_t flags;
    int32_t depth;
    ZRegexNode* nodes;
    int32_t nodeCount, nodeCap;
    char* names; // NUL-terminated names: group names, then referenced names
    int32_t namesLen, namesCap;
    int32_t* groupNameAt; // name offset per group, -1 unnamed
    int32_t groupNameCap;
    ZRegexNamedRef* refs;
    int32_t refCount, refCap;
    int32_t maxBackref, maxBackrefPos;
    bool anyNamed;

    void Init(ZRegex* regex, const char* pattern);
    void Destroy();
    int32_t Run(); // root node, or -1

    bool Fail(int32_t code, int32_t at);
    bool Failed() const { return re->error != 0; }
    int32_t NewNode(uint8_t type);
    int32_t NewCharLiteral(uint32_t cp);
    int32_t NewClass(bool negated);
    bool AddClassRange(int32_t cls, uint32_t first, uint32_t last);
    void FoldClassCase(int32_t cls);
    void ShorthandClassBits(int32_t cls, char which);
    bool AddGroupName(int32_t group, int32_t start, int32_t end, int32_t at);
    bool AddNamedBackref(int32_t node, int32_t start, int32_t end, int32_t at);
    bool ResolveReferences();
    bool BuildNameBlock();

    int32_t ParseAlternation();
    int32_t ParseSequence();
    int32_t ParseAtom(bool* quantifiable);
    int32_t ParseGroup(bool* repeatable);
    int32_t ParseEscape(bool* quantifiable);
    int32_t ParseClass();
    bool ParseClassAtom(int32_t cls, uint32_t* cp, bool* isSet);
    bool ParseProperty(int32_t cls, bool negated, int32_t at);
    int32_t ParseQuantifier(int32_t atom);
    bool ParseHexDigits(int32_t count, uint32_t* cp);
    bool IsBraceQuantifier(int32_t at) const;
    bool ParseName(char close, int32_t* start, int32_t* end);
    bool IsValidGroupName(int32_t start, int32_t end) const;
};

// Lowers the node tree into the program and analyses it.
struct ZRegexCompiler {
    ZRegex* re;
    const ZRegexNode* nodes;

    int32_t Emit(uint8_t op, uint8_t small, int32_t a, int32_t x, int32_t y);
    bool CompileNode(int32_t n);
    bool CompileRepeat(int32_t n);
    bool CompileStar(int32_t atom, bool greedy);
    bool CanMatchEmpty(int32_t n) const;
    bool IsAnchoredAtStart(int32_t n) const;
    bool ComputeFirstBytes(int32_t n, uint32_t set[8]) const; // true: can pass through empty
    bool ClassFirstBytes(int32_t cls, uint32_t set[8]) const;
    void LiteralPrefix(int32_t root) const;
    void RequiredByte(int32_t root) const;
    void LeadingPairs(int32_t root) const;
};

inline bool ZRegexBit(const uint32_t* bits, uint32_t b) {
    return (bits[b >> 5] >> (b & 31)) & 1;
}
inline void ZRegexSetBit(uint32_t* bits, uint32_t b) {
    bits[b >> 5] |= 1u << (b & 31);
}

// True when the class accepts the code point.
bool ZRegexClassMatches(const ZRegex* re, const ZRegexClass& cls, uint32_t cp);

// Adds the code points of a named property; false for an unknown name
// (already normalised: lower case, no spaces, '-' or '_').
bool ZRegexAddProperty(ZRegexParser* p, int32_t cls, const char* name, bool negated);

// The case-blind hash of two leading bytes used by ZRegex::pairs.
inline uint32_t ZRegexPairKey(uint8_t first, uint8_t second) {
    return uint32_t((first | 0x20) & 0x3F) << 6 | uint32_t((second | 0x20) & 0x3F);
}
