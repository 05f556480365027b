// The in-memory cookie store of one HTTP client (RFC 6265, with cookie name
// prefixes and the protection of Secure cookies from insecure origins). At
// most 400 cookies; when full, the oldest-created one makes room. Times are
// Unix seconds from the caller.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZCookie {
    ZString name;         // case-sensitive
    ZString value;        // may be empty
    ZString domain;       // lower case: the request host, or the Domain attribute
    ZString path;         // starts with "/"
    int64_t expiry = 0;   // 0: a session cookie
    int64_t creation = 0; // creation sequence number, kept on replacement
    uint8_t hostOnly = 0;
    uint8_t secure = 0;
    uint8_t httpOnly = 0; // stored only: cookies are sent regardless
};

class ZCookieJar {
public:
    static constexpr int32_t kCapacity = 400;

    ZCookieJar() = default;
    ~ZCookieJar();
    ZCookieJar(const ZCookieJar&) = delete;
    ZCookieJar& operator=(const ZCookieJar&) = delete;

    // One Set-Cookie field from a response to host and path (which may carry
    // a query). True when a cookie was stored, replaced or deleted.
    // `secureRequest` is true for https; "localhost", "127.0.0.1", "::1" and
    // "[::1]" always count as secure origins.
    bool StoreSetCookie(const char* value, const char* host, const char* path, bool secureRequest,
                        int64_t now);
    // The Cookie header value for a request, longest path first, equal
    // lengths oldest first; empty when nothing applies.
    ZString BuildCookieHeader(const char* host, const char* path, bool secureRequest, int64_t now);

    // The cookie-date algorithm of RFC 6265 section 5.1.1, as Unix seconds.
    static bool ParseCookieDate(const char* text, int32_t length, int64_t* out);
    // RFC 6265 section 5.1.3; a host that is an IP address matches only
    // itself.
    static bool DomainMatch(const char* host, const char* domain);
    // Ignoring ASCII case.
    static bool HasPrefix(const char* name, const char* prefix);
    static void CopyCookie(ZCookie* target, const ZCookie& source);

    // Exact bytes of all three; -1 when absent.
    int32_t Find(const ZString& name, const ZString& domain, const ZString& path) const;
    // Removes every cookie with a non-zero expiry <= now, keeping the order.
    void PurgeExpired(int64_t now);
    // Removes one cookie, moving the later ones down.
    void RemoveAt(int32_t index);
    // A cleared record (the oldest-created one's when full); -1 when the
    // array cannot be allocated.
    int32_t AllocSlot();

    int32_t Count() const { return m_count; }
    const ZCookie& At(int32_t index) const { return m_cookies[index]; }

private:
    bool ShadowsSecureCookie(const ZCookie& incoming, int64_t now) const;

    ZCookie* m_cookies = nullptr; // kCapacity records once the first cookie comes
    int32_t m_count = 0;
    int64_t m_creationCounter = 0;
};
