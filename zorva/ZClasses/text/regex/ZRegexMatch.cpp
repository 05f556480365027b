// Regex search: the backtracking matcher with its visited bitmap, step
// budget and bounded backtrack stack.
#include <cstring>
#include <emmintrin.h>

#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZRegexInternal.h"

namespace {

constexpr int32_t kInitialStack = 64;
constexpr int32_t kMaxStack = 16777216;
constexpr int64_t kMaxVisitedBits = 33554432;
constexpr int32_t kMaxSubMatchDepth = 64;

struct Backtrack {
    int32_t pc;    // instruction, or ~slot for a slot restore
    int32_t value; // position, or the slot's old value
};

inline bool IsWordByte(uint8_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
}

inline uint8_t LowerAscii(uint8_t c) {
    return uint8_t(ZAscii::Lower(char(c)));
}

} // namespace

struct ZRegexMatcher {
    const ZRegex* re;
    const char* text;
    int32_t len;
    int32_t* slots;
    Backtrack* stack;
    int32_t sp, cap;
    // Position-major (pos * program size + pc), cleared only up to the
    // furthest position reached, since a search that matches early never
    // looks at the rest.
    uint8_t* visited;
    int64_t visitedBytes, clearedBytes;
    int64_t steps, budget;
    int32_t depth;
    int32_t error;

    bool Push(int32_t pc, int32_t value) {
        if (sp == cap) {
            if (cap >= kMaxStack) return Abort(ZRegex::kErrOutOfMemory);
            int32_t grown = cap * 2;
            void* p = ZRealloc(stack, static_cast<uint64_t>(grown) * sizeof(Backtrack));
            if (!p) return Abort(ZRegex::kErrOutOfMemory);
            stack = static_cast<Backtrack*>(p);
            cap = grown;
        }
        stack[sp++] = Backtrack{pc, value};
        return true;
    }
    // Clears the bitmap through byte `at`, in steps of at least 4 KiB.
    void ClearVisitedThrough(int64_t at) {
        int64_t to = at + 1 > clearedBytes + 4096 ? at + 1 : clearedBytes + 4096;
        if (to > visitedBytes) to = visitedBytes;
        memset(visited + clearedBytes, 0, size_t(to - clearedBytes));
        clearedBytes = to;
    }
    bool Abort(int32_t code) {
        if (!error) error = code;
        return false;
    }
    bool WordAt(int32_t i) const {
        return i >= 0 && i < len && IsWordByte(static_cast<uint8_t>(text[i]));
    }
    int32_t Step(int32_t pos) const {
        uint32_t cp;
        return pos < len ? ZRegexDecodeUtf8(text + pos, len - pos, &cp) : 1;
    }
    bool Backref(int32_t group, bool fold, int32_t* pos) const;
    bool SubMatch(const ZRegexInst& in, int32_t pc, int32_t* pos);
    bool MatchAt(int32_t pc, int32_t pos, int32_t requiredEnd, int32_t* endPos);
    void DropChoices(int32_t base);
};

bool ZRegexMatcher::Backref(int32_t group, bool fold, int32_t* pos) const {
    int32_t s = slots[2 * group], e = slots[2 * group + 1];
    if (s < 0 || e < 0 || e < s) return true; // an unset group matches empty
    int32_t n = e - s;
    if (len - *pos < n) return false;
    const uint8_t* a = reinterpret_cast<const uint8_t*>(text + s);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text + *pos);
    for (int32_t i = 0; i < n; i++)
        if (a[i] != b[i] && !(fold && LowerAscii(a[i]) == LowerAscii(b[i]))) return false;
    *pos += n;
    return true;
}

// Keeps the slot restores above base so outer backtracking can still undo
// captures made inside a finished sub-match; its choice points go.
void ZRegexMatcher::DropChoices(int32_t base) {
    int32_t out = base;
    for (int32_t i = base; i < sp; i++)
        if (stack[i].pc < 0) stack[out++] = stack[i];
    sp = out;
}

// Runs a lookaround or atomic body; true when the construct lets the match
// go on (pos is updated for an atomic group).
bool ZRegexMatcher::SubMatch(const ZRegexInst& in, int32_t pc, int32_t* pos) {
    bool ok = false;
    int32_t end = *pos;
    if (depth < kMaxSubMatchDepth) {
        depth++;
        int32_t base = sp;
        if (in.op == kOpLookbehind) {
            for (int32_t s = 0; s <= *pos && !ok && !error; s += Step(s))
                ok = MatchAt(pc + 1, s, *pos, &end);
        } else {
            ok = MatchAt(pc + 1, *pos, -1, &end);
        }
        depth--;
        if (error) return false;
        if (ok) DropChoices(base);
    }
    if (in.op == kOpAtomic) {
        if (ok) *pos = end;
        return ok;
    }
    return ok != (in.small != 0);
}

bool ZRegexMatcher::MatchAt(int32_t pc, int32_t pos, int32_t requiredEnd, int32_t* endPos) {
    const ZRegexInst* prog = re->program;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const int64_t programSize = re->instCount;
    int32_t base = sp;
    for (;;) {
        if (++steps > budget) return Abort(ZRegex::kErrBudget);
        if (visited) {
            int64_t bit = int64_t(pos) * programSize + pc;
            if ((bit >> 3) >= clearedBytes) ClearVisitedThrough(bit >> 3);
            uint8_t mask = uint8_t(1u << (bit & 7));
            if (visited[bit >> 3] & mask) goto fail;
            visited[bit >> 3] |= mask;
        }
        {
            const ZRegexInst& in = prog[pc];
            switch (in.op) {
            case kOpByte:
                if (pos >= len || s[pos] != in.small) goto fail;
                pos++, pc++;
                continue;
            case kOpByteFold:
                if (pos >= len || LowerAscii(s[pos]) != in.small) goto fail;
                pos++, pc++;
                continue;
            case kOpAnyNoNewline:
            case kOpAny:
            case kOpClass: {
                if (pos >= len) goto fail;
                uint32_t cp;
                int32_t n = ZRegexDecodeUtf8(text + pos, len - pos, &cp);
                if (in.op == kOpAnyNoNewline && (cp == '\n' || cp == '\r')) goto fail;
                if (in.op == kOpClass && !ZRegexClassMatches(re, re->classes[in.a], cp)) goto fail;
                pos += n, pc++;
                continue;
            }
            case kOpSplit:
                if (!Push(in.y, pos)) return false;
                pc = in.x;
                continue;
            case kOpJump:
                pc = in.x;
                continue;
            case kOpSave:
            case kOpLoopMark:
                if (!Push(~in.a, slots[in.a])) return false;
                slots[in.a] = pos;
                pc++;
                continue;
            case kOpLoopCheck:
                if (slots[in.a] == pos) goto fail;
                pc++;
                continue;
            case kOpLineStart:
                if (pos != 0 && !(in.small && (s[pos - 1] == '\n' || s[pos - 1] == '\r')))
                    goto fail;
                pc++;
                continue;
            case kOpLineEnd:
                if (pos != len && !(in.small && (s[pos] == '\n' || s[pos] == '\r'))) goto fail;
                pc++;
                continue;
            case kOpTextStart:
                if (pos != 0) goto fail;
                pc++;
                continue;
            case kOpTextEnd:
                if (pos != len) goto fail;
                pc++;
                continue;
            case kOpWordBoundary:
            case kOpNotWordBoundary:
                if ((WordAt(pos - 1) != WordAt(pos)) != (in.op == kOpWordBoundary)) goto fail;
                pc++;
                continue;
            case kOpBackref:
                if (!Backref(in.a, in.small != 0, &pos)) goto fail;
                pc++;
                continue;
            case kOpLookahead:
            case kOpLookbehind:
            case kOpAtomic:
                if (!SubMatch(in, pc, &pos)) {
                    if (error) return false;
                    goto fail;
                }
                pc = in.x;
                continue;
            case kOpEnd:
                if (!in.small && requiredEnd >= 0 && pos != requiredEnd) goto fail;
                *endPos = pos;
                return true;
            default:
                return Abort(ZRegex::kErrNotCompiled);
            }
        }
    fail:
        for (;;) {
            if (sp <= base) return false;
            Backtrack e = stack[--sp];
            if (e.pc < 0) {
                slots[~e.pc] = e.value;
                continue;
            }
            pc = e.pc;
            pos = e.value;
            break;
        }
    }
}

// Next position whose byte may begin a match. ASCII bytes always start a
// code point and are skipped one by one; other bytes by whole code points.
// One candidate byte that never continues a code point is found with
// memchr; up to eight by 16-byte compares.
int32_t ZRegex::NextCandidate(const uint8_t* s, int32_t pos, int32_t len) const {
    if (prefixLength >= 2 && prefix[0] < 0x80 && prefix[1] < 0x80) pos = PrefixScan(s, pos, len);
    if (firstByteCount == 1) {
        const void* hit = std::memchr(s + pos, firstByteValues[0], size_t(len - pos));
        return hit ? int32_t(static_cast<const uint8_t*>(hit) - s) : len;
    }
    if (firstByteCount > 1) {
        __m128i wanted[kMaxFirstByteValues];
        for (int32_t i = 0; i < firstByteCount; i++)
            wanted[i] = _mm_set1_epi8(char(firstByteValues[i]));
        for (; len - pos >= 16; pos += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
            __m128i hits = _mm_cmpeq_epi8(v, wanted[0]);
            for (int32_t i = 1; i < firstByteCount; i++)
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, wanted[i]));
            int mask = _mm_movemask_epi8(hits);
            if (mask) return pos + __builtin_ctz(unsigned(mask));
        }
        for (; pos < len; pos++)
            if (ZRegexBit(firstBytes, s[pos])) return pos;
        return len;
    }
    while (pos < len && !ZRegexBit(firstBytes, s[pos])) {
        uint32_t cp;
        pos += s[pos] < 0x80
                   ? 1
                   : ZRegexDecodeUtf8(reinterpret_cast<const char*>(s + pos), len - pos, &cp);
    }
    return pos;
}

namespace {

// Lanes of v equal to byte b of the prefix, folded the way PrefixAt folds.
inline __m128i PrefixLanes(__m128i v, uint8_t b, bool fold) {
    if (fold) v = _mm_or_si128(v, _mm_set1_epi8(0x20)); // b is then a lower-case letter
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(char(b)));
}

} // namespace

// Skips, 16 positions at a time, those where the prefix's first, second or
// last byte is wrong: a common first byte (the 'h' of "http") would stop a
// one-byte scan every few bytes. The bytes are ASCII, so every skipped
// position either starts no code point or starts no match.
int32_t ZRegex::PrefixScan(const uint8_t* s, int32_t pos, int32_t len) const {
    int32_t last = prefixLength - 1;
    for (; len - pos >= 16 + last; pos += 16) {
        const uint8_t* at = s + pos;
        __m128i hits =
            _mm_and_si128(PrefixLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                      prefix[0], prefixFold[0]),
                          PrefixLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)),
                                      prefix[1], prefixFold[1]));
        if (last > 1)
            hits = _mm_and_si128(
                hits, PrefixLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last)),
                                  prefix[last], prefixFold[last]));
        int mask = _mm_movemask_epi8(hits);
        if (mask) return pos + __builtin_ctz(unsigned(mask));
    }
    return pos;
}

// Every match starts with the pattern's leading literal bytes; checking
// them first spares the matcher the positions that cannot match.
bool ZRegex::PrefixAt(const uint8_t* s, int32_t avail) const {
    if (prefixLength > avail) return false;
    for (int32_t i = 0; i < prefixLength; i++) {
        uint8_t c = s[i];
        if (prefixFold[i] && c >= 'A' && c <= 'Z') c |= 0x20;
        if (c != prefix[i]) return false;
    }
    return true;
}

bool ZRegex::Search(const char* text, int32_t start, int32_t* out) {
    size_t textLen = text ? std::strlen(text) : 0;
    if (textLen > 0x7ffffffe) textLen = 0, start = -1;
    return Search(text, int32_t(textLen), start, out);
}

bool ZRegex::Search(const char* text, int32_t length, int32_t start, int32_t* out) {
    error = 0;
    errorPos = -1;
    if (!program) {
        error = kErrNotCompiled;
        return false;
    }
    if (!text || length < 0 || length > 0x7ffffffe || start < 0 || start > length) return false;

    ZRegexMatcher m{};
    m.re = this;
    m.text = text;
    m.len = length;
    m.slots = static_cast<int32_t*>(ZMalloc(uint64_t(slotCount) * sizeof(int32_t)));
    m.stack = static_cast<Backtrack*>(ZMalloc(kInitialStack * sizeof(Backtrack)));
    m.cap = kInitialStack;
    if (!m.slots || !m.stack) {
        ZFree(m.slots);
        ZFree(m.stack);
        error = kErrOutOfMemory;
        return false;
    }
    int64_t cells = (int64_t(m.len) + 1) * instCount;
    // The bitmap is as large as the text times the program, so it is only
    // made once a position reaches the matcher.
    bool wantVisited = !hasBackrefs && !hasSubMatches && cells <= kMaxVisitedBits;
    int64_t budget = cells * 8 + 1048576;
    m.budget = budget > 2147483647 ? 2147483647 : budget;

    bool found = false;
    int32_t end = 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    // Stopping once the required byte is gone gives the result running on
    // would: only where the bitmap bounds the run, so no budget or stack
    // limit could have ended it first.
    bool useRequired = requiredByte >= 0 && cells <= kMaxStack / 2;
    int32_t requiredAt = -1; // where the required byte was last seen
    for (int32_t pos = start;;) {
        if (useFirstBytes) {
            pos = NextCandidate(s, pos, m.len);
            if (pos >= m.len) break;
            if (!PrefixAt(s + pos, m.len - pos) ||
                (usePairs &&
                 (pos + 1 >= m.len || !ZRegexBit(pairs, ZRegexPairKey(s[pos], s[pos + 1]))))) {
                pos += m.Step(pos);
                continue;
            }
        }
        if (wantVisited && !m.visited) {
            m.visitedBytes = (cells + 7) / 8;
            m.visited = static_cast<uint8_t*>(ZMalloc(uint64_t(m.visitedBytes)));
            wantVisited = m.visited != nullptr;
        }
        // Looked up only where the matcher would run, and again only once
        // the search has passed the last sighting.
        if (useRequired && m.visited && requiredAt < pos) {
            const void* hit = std::memchr(s + pos, requiredByte, size_t(m.len - pos));
            if (!hit) break;
            requiredAt = int32_t(static_cast<const uint8_t*>(hit) - s);
        }
        for (int32_t i = 0; i < slotCount; i++)
            m.slots[i] = -1;
        m.sp = 0;
        if (m.MatchAt(0, pos, -1, &end)) {
            found = true;
            break;
        }
        if (m.error || anchored || pos >= m.len) break;
        pos += m.Step(pos);
    }
    if (found && out) {
        for (int32_t i = 0; i < kOutSize; i++)
            out[i] = -1;
        out[0] = groupCount + 1;
        for (int32_t g = 0; g <= groupCount; g++) {
            int32_t gs = m.slots[2 * g], ge = m.slots[2 * g + 1];
            if (gs >= 0 && ge >= gs) out[1 + g] = gs, out[1 + kMaxGroups + 1 + g] = ge;
        }
    }
    error = m.error;
    ZFree(m.slots);
    ZFree(m.stack);
    ZFree(m.visited);
    return found;
}
