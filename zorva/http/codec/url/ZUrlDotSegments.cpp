// Dot-segment removal, step for step as RFC 3986 section 5.2.4 states it.
#include "ZUrl.h"

#include <cstring>

namespace {

// Reads the path from left to right, dropping "." and ".." segments and copying the others to an
// output buffer. RestIs and RestStarts test the unread rest, while DropLastSegment shortens the
// output when ".." climbs a level. For "/a/b/../c" the output grows to "/a/b", falls back to "/a"
// and ends as "/a/c".
bool RestIs(const char* s, int32_t at, int32_t n, const char* text) {
    int32_t len = static_cast<int32_t>(strlen(text));
    return n - at == len && memcmp(s + at, text, len) == 0;
}

bool RestStarts(const char* s, int32_t at, int32_t n, const char* text) {
    int32_t len = static_cast<int32_t>(strlen(text));
    return n - at >= len && memcmp(s + at, text, len) == 0;
}

// The output never grows past the input, so both live in one buffer pair.
int32_t DropLastSegment(const char* out, int32_t outLen) {
    // The slash goes with its segment, so "/a/b" becomes "/a". Without a slash the output becomes
    // empty, so surplus ".." segments at the root have no effect.
    while (outLen > 0 && out[outLen - 1] != '/')
        outLen--;
    return outLen > 0 ? outLen - 1 : 0;
}

} // namespace

namespace ZUrl {

ZString RemoveDotSegmentsData(const char* path, int32_t n) {
    ZString result;
    if (!path || n <= 0) return result;
    // Work on a copy: "/." and "/.." at the end are rewritten to "/".
    ZString input = ZString::FromData(path, n);
    char* in = input.WritableBuffer(n);
    char* out = result.ResizeBuffer(n);
    if (!in || !out) return ZString();
    int32_t at = 0, len = 0;
    while (at < n) {
        if (RestStarts(in, at, n, "../")) {
            at += 3;
        } else if (RestStarts(in, at, n, "./")) {
            at += 2;
        } else if (RestStarts(in, at, n, "/./")) {
            // Two of the three characters are skipped; the second slash stays to begin the next
            // segment.
            at += 2;
        } else if (RestIs(in, at, n, "/.")) {
            // The dot becomes a slash that the next round copies as a segment, so "/a/." gives
            // "/a/".
            in[++at] = '/';
        } else if (RestStarts(in, at, n, "/../")) {
            at += 3;
            len = DropLastSegment(out, len);
        } else if (RestIs(in, at, n, "/..")) {
            at += 2;
            in[at] = '/';
            len = DropLastSegment(out, len);
        } else if (RestIs(in, at, n, ".") || RestIs(in, at, n, "..")) {
            break;
        } else {
            int32_t end = at + (in[at] == '/' ? 1 : 0);
            while (end < n && in[end] != '/')
                end++;
            memcpy(out + len, in + at, end - at);
            len += end - at;
            at = end;
        }
    }
    if (len == 0) return ZString();
    result.CommitLength(len);
    return result;
}

ZString RemoveDotSegments(const char* path) {
    if (!path) return ZString();
    return RemoveDotSegmentsData(path, ZString::StrLen(path));
}

} // namespace ZUrl
