// The Cookie header of a request (RFC 6265 section 5.4).
#include "ZCookieJar.h"

#include "ZCookieOrigin.h"

#include <cstring>

bool ZCookieIsLocalHost(const ZString& host) {
    return host.Compare("localhost") == 0 || host.Compare("127.0.0.1") == 0 ||
           host.Compare("::1") == 0 || host.Compare("[::1]") == 0;
}

namespace {

bool PathMatches(const char* requestPath, int32_t requestLength, const ZString& cookiePath) {
    int32_t n = cookiePath.Length();
    if (n == 0 || requestLength < n || memcmp(requestPath, cookiePath.CStr(), size_t(n)) != 0)
        return false;
    // A prefix must end at a path boundary: "/foo" covers "/foo/bar" but not "/foobar".
    // requestPath[n] is read only when the request is longer than n.
    return requestLength == n || cookiePath.CStr()[n - 1] == '/' || requestPath[n] == '/';
}

bool Before(const ZCookie& a, const ZCookie& b) {
    if (a.path.Length() != b.path.Length()) return a.path.Length() > b.path.Length();
    return a.creation < b.creation;
}

} // namespace

ZString ZCookieJar::BuildCookieHeader(const char* host, const char* path, bool secureRequest,
                                      int64_t now) {
    if (m_count == 0 || !host) return ZString();
    // Runs before the selection, so the loop meets live cookies only.
    PurgeExpired(now);
    // Stored domains are lower case and compared byte for byte, hence the lowered host.
    ZString lowerHost = ZString::FromCString(host);
    lowerHost.MakeLower();
    const char* requestPath = "/";
    int32_t requestLength = 1;
    // A null path, or one that begins with its query or fragment, counts as "/".
    if (path && strcspn(path, "?#") > 0) {
        requestPath = path;
        requestLength = int32_t(strcspn(path, "?#"));
    }
    bool secureOrigin = secureRequest || ZCookieIsLocalHost(lowerHost);
    // Holds indices, so sorting moves no records; 400 slots fit in int16_t.
    int16_t order[kCapacity];
    int32_t selected = 0;
    for (int32_t i = 0; i < m_count; i++) {
        const ZCookie& c = m_cookies[i];
        bool domainOk = c.hostOnly ? c.domain.Equals(lowerHost)
                                   : DomainMatch(lowerHost.CStr(), c.domain.CStr());
        if (!domainOk || !PathMatches(requestPath, requestLength, c.path)) continue;
        if (c.secure && !secureOrigin) continue;
        // Stable insertion by path length, then creation.
        int32_t at = selected++;
        // order stays sorted after each insertion. Paths "/", "/docs", "/" with creations 5, 7, 3
        // end as indices 1, 2, 0: the longest path first, then the older of the two equal ones.
        while (at > 0 && Before(c, m_cookies[order[at - 1]])) {
            order[at] = order[at - 1];
            at--;
        }
        order[at] = int16_t(i);
    }
    ZString header;
    for (int32_t k = 0; k < selected; k++) {
        const ZCookie& c = m_cookies[order[k]];
        if (k > 0) header.AppendRaw(2, "; ");
        header.Append(c.name);
        header.AppendChar('=');
        header.Append(c.value);
    }
    return header;
}
