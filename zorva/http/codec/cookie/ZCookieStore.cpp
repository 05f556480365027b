// Set-Cookie handling (RFC 6265 sections 5.2 and 5.3, with the cookie name
// prefixes and Secure-cookie protection of its later revision).
#include "ZCookieJar.h"

#include "ZAscii.h"

#include "ZCookieOrigin.h"
#include "ZPublicSuffix.h"

#include <cstring>

namespace {

constexpr int64_t kMaxAgeDigitsStop = 100000000000LL;

struct Span {
    const char* s;
    int32_t n;
};

Span Trim(const char* s, int32_t n) {
    while (n > 0 && (*s == ' ' || *s == '\t')) {
        s++;
        n--;
    }
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        n--;
    return {s, n};
}

bool IsControl(char c) {
    // The cast to uint8_t keeps bytes from 0x80 up, negative where char is signed, from counting
    // as controls.
    uint8_t b = uint8_t(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

bool SpanHasControl(Span v) {
    for (int32_t i = 0; i < v.n; i++)
        if (IsControl(v.s[i])) return true;
    return false;
}

bool SpanIs(Span v, const char* lowerLiteral) {
    return ZAscii::EqualNoCase(v.s, v.n, lowerLiteral, int32_t(strlen(lowerLiteral)));
}

// Collects the attributes of one header; when one is repeated, the last usable value stands.
struct Attributes {
    bool hasMaxAge = false, hasExpires = false, secure = false, httpOnly = false;
    int64_t maxAge = 0, expires = 0;
    ZString domain; // empty: none
    ZString path;   // empty: none
};

// An optional "-" and digits only; digits past 10^11 are ignored.
bool ParseMaxAge(Span v, int64_t* out) {
    bool negative = v.n > 0 && v.s[0] == '-';
    int32_t at = negative ? 1 : 0;
    if (at == v.n) return false;
    int64_t value = 0;
    for (int32_t i = at; i < v.n; i++) {
        if (v.s[i] < '0' || v.s[i] > '9') return false;
        // Stops growing once value reaches 10^11, so it stays below 10^12 and cannot overflow;
        // later characters are still checked, so a stray letter fails the whole value.
        if (value < kMaxAgeDigitsStop) value = value * 10 + (v.s[i] - '0');
    }
    *out = negative ? -value : value;
    return true;
}

void ApplyAttribute(Attributes& a, Span name, Span value) {
    if (SpanIs(name, "expires")) {
        int64_t t = 0;
        if (ZCookieJar::ParseCookieDate(value.s, value.n, &t)) {
            a.hasExpires = true;
            a.expires = t;
        }
    } else if (SpanIs(name, "max-age")) {
        if (ParseMaxAge(value, &a.maxAge)) a.hasMaxAge = true;
    } else if (SpanIs(name, "domain")) {
        // ".Example.com" and "example.com" mean the same domain. Only one leading dot is dropped,
        // so a second one is left for DomainAcceptable to refuse.
        if (value.n > 0 && value.s[0] == '.') value = {value.s + 1, value.n - 1};
        if (value.n > 0) {
            a.domain = ZString::FromData(value.s, value.n);
            a.domain.MakeLower();
        }
    } else if (SpanIs(name, "path")) {
        // Any other value is ignored. Together with DefaultPath this makes a stored path start
        // with "/" and never be empty, which PathMatch relies on when it reads character n - 1.
        if (value.n > 0 && value.s[0] == '/') a.path = ZString::FromData(value.s, value.n);
    } else if (SpanIs(name, "secure")) {
        a.secure = true;
    } else if (SpanIs(name, "httponly")) {
        a.httpOnly = true;
    }
}

void ParseAttributes(const char* s, Attributes& a) {
    while (*s) {
        const char* end = strchr(s, ';');
        int32_t n = end ? int32_t(end - s) : int32_t(strlen(s));
        const char* eq = static_cast<const char*>(memchr(s, '=', size_t(n)));
        Span name = Trim(s, eq ? int32_t(eq - s) : n);
        // A name without '=', such as "Secure", gets an empty value.
        Span value = eq ? Trim(eq + 1, n - int32_t(eq - s) - 1) : Span{s + n, 0};
        ApplyAttribute(a, name, value);
        s += n + (end ? 1 : 0);
    }
}

// RFC 6265 section 5.1.4.
ZString DefaultPath(const char* path) {
    if (!path) return ZString::FromCString("/");
    int32_t n = int32_t(strcspn(path, "?#"));
    if (n == 0 || path[0] != '/') return ZString::FromCString("/");
    int32_t last = n - 1;
    while (last > 0 && path[last] != '/')
        last--;
    // The last slash is cut off too: "/docs/page" gives "/docs", while "/page" has only the
    // leading slash and gives "/".
    return last > 0 ? ZString::FromData(path, last) : ZString::FromCString("/");
}

bool DomainAcceptable(const ZString& domain, const ZString& host) {
    int32_t n = domain.Length();
    const char* d = domain.CStr();
    // Needs a non-empty domain, which the caller checks, because of d[n - 1].
    if (d[0] == '.' || d[n - 1] == '.') return false;
    // Looks for a dot strictly inside the name, so a single label such as "com" is refused before
    // the suffix list is asked.
    const char* dot = static_cast<const char*>(memchr(d + 1, '.', size_t(n - 2 > 0 ? n - 2 : 0)));
    if (!dot) return false;
    return !ZPublicSuffixIsListed(d, n) && ZCookieJar::DomainMatch(host.CStr(), d);
}

// The new path lies under the stored one.
bool PathMatch(const ZString& path, const ZString& cookiePath) {
    int32_t n = cookiePath.Length();
    if (path.Length() < n || memcmp(path.CStr(), cookiePath.CStr(), size_t(n)) != 0) return false;
    return path.Length() == n || cookiePath.CStr()[n - 1] == '/' || path.CStr()[n] == '/';
}

} // namespace

bool ZCookieJar::ShadowsSecureCookie(const ZCookie& incoming, int64_t now) const {
    for (int32_t i = 0; i < m_count; i++) {
        const ZCookie& c = m_cookies[i];
        if (!c.secure || !c.name.Equals(incoming.name)) continue;
        // This check runs before StoreSetCookie purges, so expired records may still be in the
        // array and must be passed over here.
        if (c.expiry != 0 && c.expiry <= now) continue;
        bool domains = DomainMatch(incoming.domain.CStr(), c.domain.CStr()) ||
                       DomainMatch(c.domain.CStr(), incoming.domain.CStr());
        if (domains && PathMatch(incoming.path, c.path)) return true;
    }
    return false;
}

bool ZCookieJar::StoreSetCookie(const char* value, const char* host, const char* path,
                                bool secureRequest, int64_t now) {
    if (!value || !host || !*host) return false;
    int32_t pairLength = int32_t(strcspn(value, ";"));
    // The first '=' splits the pair, so "a=b=c" is name "a" with value "b=c"; a pair without one
    // is refused.
    const char* eq = static_cast<const char*>(memchr(value, '=', size_t(pairLength)));
    if (!eq) return false;
    Span name = Trim(value, int32_t(eq - value));
    Span val = Trim(eq + 1, pairLength - int32_t(eq - value) - 1);
    if (name.n == 0 || SpanHasControl(name) || SpanHasControl(val)) return false;
    Attributes a;
    if (value[pairLength]) ParseAttributes(value + pairLength + 1, a);

    ZCookie c;
    c.name = ZString::FromData(name.s, name.n);
    c.value = ZString::FromData(val.s, val.n);
    bool remove = false;
    // Max-Age wins over Expires when both are present. Without either, expiry stays 0, a session
    // cookie.
    if (a.hasMaxAge) {
        remove = a.maxAge < 1;
        c.expiry = a.maxAge > INT64_MAX - now ? INT64_MAX : now + a.maxAge;
    } else if (a.hasExpires) {
        remove = a.expires <= now;
        c.expiry = a.expires;
    }
    ZString lowerHost = ZString::FromCString(host);
    lowerHost.MakeLower();
    if (!a.domain.IsEmpty() && !DomainAcceptable(a.domain, lowerHost)) return false;
    c.hostOnly = a.domain.IsEmpty();
    c.domain = c.hostOnly ? lowerHost : a.domain;
    c.path = a.path.IsEmpty() ? DefaultPath(path) : a.path;
    c.secure = a.secure;
    c.httpOnly = a.httpOnly;

    bool secureOrigin = secureRequest || ZCookieIsLocalHost(lowerHost);
    if (c.secure && !secureOrigin) return false;
    if (HasPrefix(c.name.CStr(), "__Secure-") && !(c.secure && secureOrigin)) return false;
    if (HasPrefix(c.name.CStr(), "__Host-") &&
        !(c.secure && secureOrigin && c.hostOnly && c.path.Compare("/") == 0))
        return false;
    if (!secureOrigin && ShadowsSecureCookie(c, now)) return false;

    // Purging first means an expired record is not found and does not pass on its creation number,
    // and its slot is free before AllocSlot has to evict.
    PurgeExpired(now);
    int32_t at = Find(c.name, c.domain, c.path);
    if (remove) {
        RemoveAt(at);
        return at >= 0;
    }
    if (at >= 0) {
        // A replacement keeps its number, so it holds its place in the Cookie header and its turn
        // for eviction.
        c.creation = m_cookies[at].creation;
    } else {
        at = AllocSlot();
        if (at < 0) return false;
        c.creation = ++m_creationCounter;
    }
    m_cookies[at] = static_cast<ZCookie&&>(c);
    return true;
}
