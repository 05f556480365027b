/*
 * Parses a memory-map line in one forward pass without copying it. A Cursor moves over the bytes,
 * and ParseRange, ParsePerms and ParseFile must run in that order, each starting where the one
 * before stopped. The first mismatch ends the parse with no backtracking, so after a false result
 * the output may be partly filled.
 */
#include "RZMapsLine.h"

namespace {

struct Cursor {
    const char* at;
    const char* end;

    bool Take(char c) {
        if (at == end || *at != c) return false;
        ++at;
        return true;
    }
    // 1 to maxDigits hexadecimal digits.
    bool Hex(uint64_t* out, int32_t maxDigits) {
        uint64_t v = 0;
        int32_t n = 0;
        // Taking one digit beyond maxDigits lets the return tell a number that is too long from
        // one that just fits: a 17th digit makes n 17 and fails.
        for (; at != end && n <= maxDigits; ++at, ++n) {
            char c = *at;
            int32_t d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (d < 0) break;
            v = v << 4 | uint64_t(d);
        }
        *out = v;
        return n > 0 && n <= maxDigits;
    }
    bool Decimal(uint64_t* out) {
        uint64_t v = 0;
        int32_t n = 0;
        for (; at != end && *at >= '0' && *at <= '9'; ++at, ++n) {
            uint64_t d = uint64_t(*at - '0');
            // Tests v * 10 + d for overflow before computing it. With v at 1844674407370955161, a
            // last digit of 5 gives UINT64_MAX and passes, while 6 is refused.
            if (v > (UINT64_MAX - d) / 10) return false;
            v = v * 10 + d;
        }
        *out = v;
        return n > 0;
    }
    // One of the two letters a permission column may hold.
    bool Flag(char yes, char no, bool* out) {
        if (at == end || (*at != yes && *at != no)) return false;
        *out = *at++ == yes;
        return true;
    }
};

bool ParseRange(Cursor& c, RZMapsLine* out) {
    return c.Hex(&out->start, 16) && c.Take('-') && c.Hex(&out->end, 16) && c.Take(' ') &&
           out->start < out->end;
}

bool ParsePerms(Cursor& c, RZMapsLine* out) {
    bool priv = false;
    // The closing comma expression stores shared and yields true, so a private mapping, whose priv
    // is true, does not fail the chain.
    return c.Flag('r', '-', &out->readable) && c.Flag('w', '-', &out->writable) &&
           c.Flag('x', '-', &out->executable) && c.Flag('p', 's', &priv) && c.Take(' ') &&
           ((out->shared = !priv), true);
}

bool ParseFile(Cursor& c, RZMapsLine* out) {
    uint64_t major = 0, minor = 0;
    if (!(c.Hex(&out->offset, 16) && c.Take(' ') && c.Hex(&major, 8) && c.Take(':') &&
          c.Hex(&minor, 8) && c.Take(' ') && c.Decimal(&out->inode)))
        return false;
    out->devMajor = uint32_t(major);
    out->devMinor = uint32_t(minor);
    return true;
}

} // namespace

bool RZParseMapsLine(const char* line, int32_t length, RZMapsLine* out) {
    if (!line || length <= 0 || !out) return false;
    *out = RZMapsLine{};
    Cursor c{line, line + length};
    if (!ParseRange(c, out) || !ParsePerms(c, out) || !ParseFile(c, out)) return false;
    // The inode must end at a blank or the line's end, so "12x" is malformed.
    if (c.at != c.end && *c.at != ' ') return false;
    while (c.at != c.end && *c.at == ' ')
        ++c.at;
    // Only the padding before the name is skipped. Without a name this points at the line's end
    // and the length is 0.
    out->path = c.at;
    out->pathLength = int32_t(c.end - c.at);
    return true;
}
