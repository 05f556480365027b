/*
 * Splits an absolute URL into scheme flag, host, port and request target. The two public URL entry
 * points share one scheme check, which sets the flag and hands the rest to ZHttpParseAuthority
 * with that scheme's default port. There the host is cut out first, then an optional port, and
 * what remains up to the fragment becomes the target. The helpers move pointers through the
 * caller's text and copy nothing; strings are made only once the host's bounds are known.
 */
#include "ZHttpUrl.h"

#include "ZHttpText.h"
#include "ZIdna.h"

static bool IsEndOfHost(char c) {
    return c == '\0' || c == '/' || c == '?' || c == '#';
}

static bool HasBadByte(const char* url) {
    // The bytes are read as unsigned: with a signed char, those of 0x80 and above would compare
    // below 0x21, and hosts that need the ASCII conversion would be refused.
    for (const unsigned char* p = (const unsigned char*)url; *p; p++)
        if (*p < 0x21 || *p == 0x7F) return true;
    return false;
}

static bool HasHighByte(const ZString& host) {
    for (int32_t i = 0; i < host.Length(); i++)
        if ((unsigned char)host.CStr()[i] >= 0x80) return true;
    return false;
}

// 1 to 5 digits, 1-65535, ending the authority.
static bool ParsePort(const char* at, uint16_t* port, const char** end) {
    uint32_t value = 0;
    int32_t digits = 0;
    // Reading stops after six digits, so the value cannot overflow, and a sixth digit is enough to
    // fail the count check below. "00080" gives 80, while "000080" is refused.
    while (*at >= '0' && *at <= '9' && digits < 6)
        value = value * 10 + uint32_t(*at++ - '0'), digits++;
    if (digits < 1 || digits > 5 || value < 1 || value > 65535 || !IsEndOfHost(*at)) return false;
    *port = uint16_t(value);
    *end = at;
    return true;
}

static bool SplitHost(const char* text, const char** hostStart, const char** hostEnd,
                      const char** after) {
    // For "[::1]:8080" the host is "::1" and after points at ":8080". After the bracket only a
    // port or the end of the authority may follow.
    if (*text == '[') {
        const char* close = text + 1;
        while (*close && *close != ']')
            close++;
        if (*close != ']') return false;
        *hostStart = text + 1;
        *hostEnd = close;
        *after = close + 1;
        return *after[0] == ':' || IsEndOfHost(**after);
    }
    const char* at = text;
    while (*at != ':' && !IsEndOfHost(*at)) {
        // This refuses user information without a password. With "user:80@host" the scan stops at
        // the colon instead, and ParsePort fails on the '@' after the digits.
        if (*at == '@' || *at == '\\') return false;
        at++;
    }
    *hostStart = text;
    *hostEnd = at;
    *after = at;
    return true;
}

bool ZHttpParseAuthority(const char* text, uint16_t defaultPort, ZHttpUrl* out) {
    const char *hostStart, *hostEnd, *after;
    if (!text || !out || !SplitHost(text, &hostStart, &hostEnd, &after)) return false;
    int32_t hostLength = int32_t(hostEnd - hostStart);
    if (hostLength < 1 || hostLength > 253) return false;
    ZString host = ZString::FromData(hostStart, hostLength);
    if (HasHighByte(host)) {
        host = ZHostToAscii(host);
        if (host.IsEmpty()) return false;
    }
    uint16_t port = defaultPort;
    // On success after moves past the digits to the start of the path, query or fragment. A colon
    // with no digits fails the whole parse.
    if (*after == ':' && !ParsePort(after + 1, &port, &after)) return false;
    const char* fragment = after;
    while (*fragment && *fragment != '#')
        fragment++;
    ZString target;
    // A target has to start with a slash: "example.com?x=1#top" gives "/?x=1", and
    // "example.com#top" gives "/".
    if (*after == '?') target.AppendChar('/');
    target.AppendData(after, int32_t(fragment - after));
    if (target.IsEmpty()) target.AppendChar('/');
    // The host, port and target are written only after every check has passed, so a failure here
    // leaves those three as they were.
    out->host.Swap(host);
    out->port = port;
    out->target.Swap(target);
    return true;
}

static bool ParseWithScheme(const char* url, bool allowHttps, ZHttpUrl* out) {
    if (!url || !out || HasBadByte(url)) return false;
    if (allowHttps && ZHttpEqualNoCase(url, "https://", 8)) {
        out->https = true;
        return ZHttpParseAuthority(url + 8, 443, out);
    }
    if (ZHttpEqualNoCase(url, "http://", 7)) {
        out->https = false;
        return ZHttpParseAuthority(url + 7, 80, out);
    }
    return false;
}

bool ZHttpParseUrl(const char* url, ZHttpUrl* out) {
    return ParseWithScheme(url, true, out);
}

bool ZHttpParseHttpUrl(const char* url, ZHttpUrl* out) {
    return ParseWithScheme(url, false, out);
}

ZString ZHttpDropFragment(const char* url) {
    if (!url) return ZString();
    const char* at = url;
    while (*at && *at != '#')
        at++;
    return ZString::FromData(url, int32_t(at - url));
}
