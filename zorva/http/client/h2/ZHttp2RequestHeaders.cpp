/*
 * Turns a request record into the ordered field list for HTTP/2: the pseudo-header fields come
 * first, as the protocol demands, then the client's own fields, then the caller's extra lines.
 * Each extra line is split, lower-cased, filtered and counted before it is added, and the count
 * limit is what keeps the list inside the caller's array. Values that may hold credentials are
 * flagged, and the list is wiped if building stops halfway. After success, wiping is left to the
 * caller.
 */
#include "ZHttp2RequestHeaders.h"

#include "ZHttp2Request.h"
#include "ZHttpRequestHead.h"
#include "ZHttpText.h"

#include <cstdio>
#include <cstring>

namespace {

// Longer than any name in the two lists below, so the limit cannot hide a name that must be
// dropped or flagged.
constexpr int32_t kMaxName = 63;

const char* const kDropped[] = {"connection",        "host",    "keep-alive",
                                "transfer-encoding", "upgrade", "proxy-connection"};
const char* const kSensitive[] = {"authorization", "proxy-authorization", "cookie"};

template <size_t N>
bool IsOneOf(const char* name, const char* const (&list)[N]) {
    for (const char* entry : list)
        if (strcmp(name, entry) == 0) return true;
    return false;
}

// Does no bounds check: the caller keeps count below the room in out.
void Put(ZHttp2Header* out, int32_t* count, const char* name, const char* value,
         int32_t valueLength, bool sensitive) {
    ZHttp2Header& h = out[(*count)++];
    h.name.SetCString(name);
    h.value = ZString::FromData(value, valueLength);
    h.flag = sensitive;
}

// One extra line [at, end) without its LF: false when it would be a 17th
// field.
bool PutExtraLine(const char* at, const char* end, ZHttp2Header* out, int32_t* count,
                  int32_t* extras) {
    // Removes the CR of a CRLF ending, so lines ended by a bare LF work as well.
    while (end > at && end[-1] == '\r')
        end--;
    const char* colon = static_cast<const char*>(memchr(at, ':', size_t(end - at)));
    // A skipped line returns true, since false stops the whole build. A line that begins with a
    // colon is skipped too, so an extra line cannot add a second ":path".
    if (!colon || colon == at || colon - at > kMaxName) return true;
    char name[kMaxName + 1];
    int32_t nameLength = int32_t(colon - at);
    for (int32_t i = 0; i < nameLength; i++)
        name[i] = (at[i] >= 'A' && at[i] <= 'Z') ? char(at[i] + 32) : at[i];
    name[nameLength] = 0;
    // Checked before the count goes up, so dropped fields do not use up the limit.
    if (IsOneOf(name, kDropped)) return true;
    // The 16th line brings extras to 16 and passes; the 17th fails before it is written.
    if (++*extras > kZHttp2MaxExtraLines) return false;
    const char* value = ZHttpSkipBlanks(colon + 1, end);
    Put(out, count, name, value, int32_t(end - value), IsOneOf(name, kSensitive));
    return true;
}

} // namespace

bool ZHttp2BuildRequestHeaders(const ZHttp2Request& r, ZHttp2Header* out, int32_t* count) {
    *count = 0;
    char authority[300];
    if (!ZHttpFormatHostHeader(r.host.CStr(), r.port, 443, authority, sizeof authority))
        return false;
    Put(out, count, ":method", r.method.CStr(), r.method.Length(), false);
    Put(out, count, ":scheme", "https", 5, false);
    Put(out, count, ":authority", authority, int32_t(strlen(authority)), false);
    Put(out, count, ":path", r.path.CStr(), r.path.Length(), false);
    Put(out, count, "user-agent", r.userAgent.CStr(), r.userAgent.Length(), false);
    // An Accept among the extra lines replaces the default, so the field is not sent twice.
    if (!ZHttpHasHeaderLine(r.extraHeaders.CStr(), "accept:"))
        Put(out, count, "accept", "*/*", 3, false);
    if (r.HasBody()) {
        const char* type =
            r.contentType.IsEmpty() ? "application/octet-stream" : r.contentType.CStr();
        Put(out, count, "content-type", type, int32_t(strlen(type)), false);
        char length[16];
        int32_t n = snprintf(length, sizeof length, "%d", r.bodyLength);
        Put(out, count, "content-length", length, n, false);
    }
    // Built from the cookie store and flagged sensitive, like a Cookie line among the extra ones.
    if (!r.cookie.IsEmpty()) Put(out, count, "cookie", r.cookie.CStr(), r.cookie.Length(), true);
    const char* at = r.extraHeaders.CStr();
    const char* end = at + r.extraHeaders.Length();
    int32_t extras = 0;
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
        if (!lineEnd) lineEnd = end;
        if (!PutExtraLine(at, lineEnd, out, count, &extras)) {
            // Fields added so far may already hold the cookie or an authorization value, and the
            // caller gets no usable list.
            ZHttp2WipeHeaders(out, *count);
            return false;
        }
        at = lineEnd + (lineEnd < end ? 1 : 0);
    }
    return true;
}

void ZHttp2WipeHeaders(ZHttp2Header* headers, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        headers[i].value.SecureClear();
}
