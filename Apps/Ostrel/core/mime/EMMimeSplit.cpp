// Splitting a multipart body at its delimiter lines.
#include <cstring>

#include "EMMimeEntity.h"

namespace {

// Length of the line end at `at` (CR LF, LF or CR), 0 when none.
int32_t LineEndAt(const uint8_t* body, int32_t length, int32_t at) {
    if (at >= length) return 0;
    if (body[at] == '\r') return at + 1 < length && body[at + 1] == '\n' ? 2 : 1;
    return body[at] == '\n' ? 1 : 0;
}

// A delimiter line at `at`: "--boundary" at a line start, an optional "--",
// blanks, then the line end or the end of the body. Returns the index after
// the line (and sets *closing), or -1.
int32_t DelimiterLineAt(const uint8_t* body, int32_t length, int32_t at, const ZString& delimiter,
                        bool* closing) {
    if (at > 0 && body[at - 1] != '\r' && body[at - 1] != '\n') return -1;
    if (memcmp(body + at, delimiter.CStr(), size_t(delimiter.Length())) != 0) return -1;
    int32_t p = at + delimiter.Length();
    *closing = p + 1 < length && body[p] == '-' && body[p + 1] == '-';
    if (*closing) p += 2;
    while (p < length && (body[p] == ' ' || body[p] == '\t'))
        p++;
    if (p == length) return p;
    int32_t lineEnd = LineEndAt(body, length, p);
    return lineEnd > 0 ? p + lineEnd : -1;
}

// Where content ending just before `end` stops once its last line end
// (the one a delimiter or the end of the body owns) is taken off.
int32_t WithoutLastLineEnd(const uint8_t* body, int32_t start, int32_t end) {
    if (end > start && body[end - 1] == '\n') end--;
    if (end > start && body[end - 1] == '\r') end--;
    return end;
}

} // namespace

void EMSplitMultipart(const uint8_t* body, int32_t length, const ZString& boundary,
                      void (*onPart)(void* context, const uint8_t* part, int32_t length),
                      void* context) {
    ZString delimiter = ZString::FromCString("--");
    delimiter.Append(boundary);
    int32_t partStart = -1;
    int32_t last = length - delimiter.Length(); // the last index a delimiter can start at
    for (int32_t at = 0; at <= last; at++) {
        // Delimiters start with '-', which base64 and most text lack.
        const void* dash = memchr(body + at, '-', size_t(last - at + 1));
        if (!dash) break;
        at = int32_t(static_cast<const uint8_t*>(dash) - body);
        bool closing = false;
        int32_t next = DelimiterLineAt(body, length, at, delimiter, &closing);
        if (next < 0) continue;
        if (partStart >= 0) {
            int32_t end = WithoutLastLineEnd(body, partStart, at);
            if (end > partStart) onPart(context, body + partStart, end - partStart);
        }
        if (closing) return;
        partStart = next;
        at = next - 1;
    }
    if (partStart < 0 || partStart >= length) return;
    int32_t end = WithoutLastLineEnd(body, partStart, length);
    if (end > partStart) onPart(context, body + partStart, end - partStart);
}
