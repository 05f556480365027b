// ZRegex lifetime, compile driver and the shared array and UTF-8 helpers.
#include "ZRegex.h"

#include <cstring>

#include "ZAlloc.h"
#include "ZRegexInternal.h"
#include "ZUtf.h"

// Owns the arrays of a compiled pattern and drives the compile: clear, parse into nodes, emit
// instructions, then derive facts about how a match can start. A failed compile is cleared again,
// leaving only the error and its position. This helper doubles an array's capacity from at least
// 16, falls back to the exact need when doubling passes the 2 GB limit, and changes the caller's
// pointer and capacity only on success.
bool ZRegexGrowArray(void** array, int32_t* capacity, int32_t need, int32_t size) {
    if (need <= *capacity) return true;
    int64_t cap = *capacity < 16 ? 16 : *capacity;
    while (cap < need)
        cap *= 2;
    if (cap * size > 0x7ffffffe) {
        cap = need;
        if (cap * size > 0x7ffffffe) return false;
    }
    void* grown = ZRealloc(*array, static_cast<uint64_t>(cap * size));
    if (!grown) return false;
    *array = grown;
    *capacity = static_cast<int32_t>(cap);
    return true;
}

// Needs len of at least 1, since the first byte is read unchecked. A malformed sequence counts as
// one replacement character of one byte, so a caller always moves forward.
int32_t ZRegexDecodeUtf8(const char* text, int32_t len, uint32_t* cp) {
    uint8_t b = static_cast<uint8_t>(text[0]);
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int32_t n = ZUtf::DecodeStrict(text, len, cp);
    if (n == 0) {
        *cp = ZUtf::kReplacement;
        return 1;
    }
    return n;
}

ZRegex::ZRegex() = default;

ZRegex::~ZRegex() {
    Clear();
}

void ZRegex::Clear() {
    ZFree(program);
    ZFree(classes);
    ZFree(ranges);
    ZFree(groupNames);
    program = nullptr;
    classes = nullptr;
    ranges = nullptr;
    groupNames = nullptr;
    pattern.Reset();
    instCount = instCap = classCount = classCap = rangeCount = rangeCap = 0;
    groupCount = slotCount = flags = 0;
    hasBackrefs = hasSubMatches = anchored = canMatchEmpty = useFirstBytes = false;
    firstByteCount = 0;
    requiredByte = -1;
    usePairs = false;
    prefixLength = 0;
    std::memset(firstBytes, 0, sizeof firstBytes);
    error = 0;
    errorPos = -1;
}

bool ZRegex::Compile(const char* source, int32_t compileFlags) {
    Clear();
    if (!source) {
        error = kErrNullPattern;
        return false;
    }
    flags = compileFlags;
    ZRegexParser parser;
    parser.Init(this, source);
    int32_t root = parser.Run();
    bool ok = root >= 0;
    if (ok) {
        // A start and an end slot for each group and for the whole match: 3 groups need 8 slots.
        slotCount = 2 * (groupCount + 1);
        ZRegexCompiler compiler{this, parser.nodes};
        ok = compiler.Emit(kOpSave, 0, 0, 0, 0) >= 0 && compiler.CompileNode(root) &&
             compiler.Emit(kOpSave, 0, 1, 0, 0) >= 0 && compiler.Emit(kOpEnd, 1, 0, 0, 0) >= 0;
        if (ok) {
            canMatchEmpty = compiler.CanMatchEmpty(root);
            anchored = compiler.IsAnchoredAtStart(root);
            compiler.ComputeFirstBytes(root, firstBytes);
            // An empty match can start before any byte, so the set of first bytes could not rule a
            // position out.
            useFirstBytes = !canMatchEmpty && !hasBackrefs;
            int32_t count = 0;
            bool jumpable = true, ascii = true;
            for (uint32_t b = 0; b < 256; b++) {
                if (!ZRegexBit(firstBytes, b)) continue;
                if (count < kMaxFirstByteValues) firstByteValues[count] = uint8_t(b);
                count++;
                jumpable &= b < 0x80 || b > 0xBF;
                ascii &= b < 0x80;
            }
            // One or two values may include UTF-8 lead bytes but no continuation byte (0x80-0xBF);
            // a larger set must be all ASCII.
            bool fits = count <= 2 ? jumpable : count <= kMaxFirstByteValues && ascii;
            firstByteCount = fits ? count : 0;
            compiler.LiteralPrefix(root);
            compiler.RequiredByte(root);
            compiler.LeadingPairs(root);
            pattern = ZString::FromCString(source);
            // A shorter copy means that the string could not be allocated.
            if (pattern.Length() != ZString::StrLen(source)) ok = false, error = kErrOutOfMemory;
        }
    }
    // Has to wait until here, as the compiler works on the parser's nodes.
    parser.Destroy();
    if (!ok) {
        // Clear resets both fields, so they are saved first.
        int32_t code = error, pos = errorPos;
        Clear();
        error = code ? code : kErrOutOfMemory;
        errorPos = pos;
    }
    return ok;
}
