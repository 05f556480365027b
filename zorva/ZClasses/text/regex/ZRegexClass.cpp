// Character classes of the regex: building, case folding and membership.
#include "ZRegexInternal.h"

// Builds character classes while the pattern is parsed and tests code points against them while it
// runs. NewClass opens an entry in the program's class table and records where its ranges will
// start; the other parser methods then fill that entry by index, with code points below 256 as
// bits and higher ones as ranges. All classes share one range array, so a class must be finished
// before the next one adds ranges. The negated flag is only stored at this stage and applied at
// lookup, so folding and shorthands work on the listed set.
int32_t ZRegexParser::NewClass(bool negated) {
    ZRegex& r = *re;
    if (!ZRegexGrowArray(reinterpret_cast<void**>(&r.classes), &r.classCap, r.classCount + 1,
                         sizeof(ZRegexClass))) {
        Fail(ZRegex::kErrOutOfMemory, pos);
        return -1;
    }
    int32_t n = NewNode(kNodeClass);
    if (n < 0) return -1;
    ZRegexClass& c = r.classes[r.classCount];
    c = ZRegexClass{};
    c.firstRange = r.rangeCount;
    c.negated = negated;
    nodes[n].value = r.classCount++;
    return n;
}

// Code points below 256 go to the bitmap, the rest to ranges; a class's
// ranges are the last ones in the array while it is being built. They are
// kept sorted and merged so membership is a binary search.
bool ZRegexParser::AddClassRange(int32_t cls, uint32_t first, uint32_t last) {
    ZRegex& r = *re;
    ZRegexClass& c = r.classes[cls];
    for (uint32_t b = first; b <= last && b < 256; b++)
        ZRegexSetBit(c.bits, b);
    if (last < 256) return true;
    // For 0xF0-0x17F the low part is in the bitmap by now, which leaves 0x100-0x17F to insert.
    if (first < 256) first = 256;
    ZRegexRange* rs = r.ranges + c.firstRange;
    int32_t i = c.rangeCount;
    while (i > 0 && rs[i - 1].first > first)
        i--;
    // Merge with a neighbour when they touch or overlap.
    if (i > 0 && rs[i - 1].last + 1 >= first) {
        if (rs[i - 1].last < last) rs[i - 1].last = last;
        i--;
    } else {
        if (!ZRegexGrowArray(reinterpret_cast<void**>(&r.ranges), &r.rangeCap, r.rangeCount + 1,
                             sizeof(ZRegexRange)))
            return Fail(ZRegex::kErrOutOfMemory, pos);
        // Growing may have moved the array, so the pointer taken before it is stale.
        rs = r.ranges + c.firstRange;
        for (int32_t j = c.rangeCount; j > i; j--)
            rs[j] = rs[j - 1];
        rs[i] = ZRegexRange{first, last};
        c.rangeCount++;
        r.rangeCount++;
    }
    // Swallow the following ranges that the grown one now reaches.
    while (i + 1 < c.rangeCount && rs[i].last + 1 >= rs[i + 1].first) {
        // With 100-1FF and 300-3FF stored (hex), adding 200-2FF first stretches the left range to
        // 2FF, then this absorbs the right one, leaving 100-3FF.
        if (rs[i + 1].last > rs[i].last) rs[i].last = rs[i + 1].last;
        for (int32_t j = i + 1; j + 1 < c.rangeCount; j++)
            rs[j] = rs[j + 1];
        c.rangeCount--;
        r.rangeCount--;
    }
    return true;
}

void ZRegexParser::FoldClassCase(int32_t cls) {
    uint32_t* bits = re->classes[cls].bits;
    for (uint32_t c = 'a'; c <= 'z'; c++) {
        if (ZRegexBit(bits, c) || ZRegexBit(bits, c - 32)) {
            ZRegexSetBit(bits, c);
            ZRegexSetBit(bits, c - 32);
        }
    }
}

void ZRegexParser::ShorthandClassBits(int32_t cls, char which) {
    // Collected apart from the class bits, because complementing those directly would also flip
    // members added earlier, such as the 5 in [5\D].
    uint32_t set[8] = {};
    char lower = which | 0x20;
    for (uint32_t c = 0; c < 128; c++) {
        bool digit = c >= '0' && c <= '9';
        bool in = lower == 'd' ? digit
                  : lower == 'w'
                      ? digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
                      : c == ' ' || (c >= '\t' && c <= '\r');
        if (in) ZRegexSetBit(set, c);
    }
    bool complement = which != lower;
    uint32_t* bits = re->classes[cls].bits;
    for (int32_t i = 0; i < 8; i++)
        bits[i] |= complement ? ~set[i] : set[i];
    if (complement) AddClassRange(cls, 0x100, 0x10FFFF);
}

bool ZRegexClassMatches(const ZRegex* re, const ZRegexClass& cls, uint32_t cp) {
    bool in;
    if (cp < 256) {
        in = ZRegexBit(cls.bits, cp);
    } else {
        const ZRegexRange* rs = re->ranges + cls.firstRange;
        int32_t lo = 0, hi = cls.rangeCount - 1;
        in = false;
        while (lo <= hi) {
            int32_t mid = (lo + hi) / 2;
            if (cp < rs[mid].first)
                hi = mid - 1;
            else if (cp > rs[mid].last)
                lo = mid + 1;
            else {
                in = true;
                break;
            }
        }
    }
    // Negation covers both halves, so a negated class without ranges accepts every code point from
    // 256 up.
    return in != cls.negated;
}
