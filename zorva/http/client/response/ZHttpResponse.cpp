/*
 * Returns a response record to its empty state, and searches the raw header block kept in that
 * record for a single field.
 */
#include "ZHttpResponse.h"

#include "ZHttpText.h"

void ZHttpResponse::Reset() {
    // The old strings end up in this local through the swaps and are released when it goes out of
    // scope.
    ZHttpResponse empty;
    status = -1;
    contentType.Swap(empty.contentType);
    setCookie.Swap(empty.setCookie);
    contentLength = -1;
    location.Swap(empty.location);
    contentRange.Swap(empty.contentRange);
    etag.Swap(empty.etag);
    lastModified.Swap(empty.lastModified);
    contentEncoding.Swap(empty.contentEncoding);
    server.Swap(empty.server);
    headers.Swap(empty.headers);
    for (int32_t& t : timings)
        t = 0;
    chunked = connectionClose = keepAlive = 0;
    redirects = 0;
    hstsMaxAge = -1;
    hstsIncludeSubdomains = 0;
    body = ZBytes();
    version.Swap(empty.version);
    newConnection = certificateError = 0;
    truncated = locationTooLong = 0;
}

ZString ZHttpResponse::HeaderValue(const char* name) const {
    ZString out;
    if (!name) return out;
    const char* at = headers.CStr();
    const char* end = at + headers.Length();
    int32_t nameLength = ZString::StrLen(name);
    while (at < end) {
        const char* lineEnd = ZHttpFindCrlf(at, end);
        if (ZHttpLineHasName(at, int32_t(lineEnd - at), name, nameLength)) {
            // The extra 1 steps over the byte after the name: for "ETag: x" the blanks are skipped
            // from offset 5.
            const char* value = ZHttpSkipBlanks(at + nameLength + 1, lineEnd);
            out = ZString::FromData(value, int32_t(lineEnd - value));
            return out;
        }
        // The 2 skips a CRLF. A last line without one ends at end, which stops the loop.
        at = lineEnd + (lineEnd < end ? 2 : 0);
    }
    return out;
}
