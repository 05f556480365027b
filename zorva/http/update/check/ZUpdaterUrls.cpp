/*
 * Decides which names and links the update check may use, by looking at raw bytes. The link checks
 * find the end of the authority first, since "@" and a backslash are refused there but may appear
 * in a path. IsHttpsUrl does not care which host is named and lets a port through, while
 * IsAllowedDownloadUrl demands a plain host from the download list. IsAcceptableSiteUrl builds on
 * the first and adds the loopback exception.
 */
#include "ZAscii.h"
#include "ZMakerEndpoints.h"
#include "ZUpdater.h"

#include <cstring>

namespace {

bool IsBadUrlByte(char c) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and count as a
    // control byte.
    return uint8_t(c) <= 0x20 || uint8_t(c) == 0x7F;
}

bool IsAuthorityEnd(char c) {
    return c == '/' || c == '?' || c == '#';
}

bool StartsWith(const ZString& text, const char* prefix) {
    int32_t n = int32_t(strlen(prefix));
    return text.Length() >= n && memcmp(text.CStr(), prefix, size_t(n)) == 0;
}

// End of the authority that starts at `from`: the first "/", "?" or "#".
int32_t AuthorityEnd(const ZString& url, int32_t from) {
    const char* p = url.CStr();
    int32_t i = from;
    while (i < url.Length() && !IsAuthorityEnd(p[i]))
        ++i;
    return i;
}

// Letters, digits, "-" and non-empty labels: what a URL parser reads back
// as the same host (no "%", brackets or other bytes it would rework).
bool IsPlainHost(const char* host, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        char c = host[i];
        if (c == '.') {
            // ".a" and "a..b" fail here. "a." passes, but cannot match a listed domain, as none
            // ends in a dot.
            if (i == 0 || host[i - 1] == '.') return false;
        } else if (!(ZAscii::IsLetter(c) || ZAscii::IsDigit(c) || c == '-')) {
            return false;
        }
    }
    return true;
}

bool HostIsDownloadDomain(const char* host, int32_t length) {
    if (!IsPlainHost(host, length)) return false;
    for (const char* domain : ZMakerEndpoints::kDownloadDomains) {
        int32_t n = int32_t(strlen(domain));
        if (length == n && ZAscii::EqualNoCase(host, domain, n)) return true;
        // The dot check keeps out a longer name that merely ends in the same letters. For a
        // 13-byte domain and a 16-byte host, index 2 must hold "." and the last 13 bytes must
        // match.
        if (length > n + 1 && host[length - n - 1] == '.' &&
            ZAscii::EqualNoCase(host + length - n, domain, n))
            return true;
    }
    return false;
}

} // namespace

bool ZUpdater::IsValidName(const char* text) {
    if (!text) return false;
    int32_t n = 0;
    for (; text[n]; ++n) {
        char c = text[n];
        // Index 64 would be a 65th byte, so exactly 64 still pass.
        if (n >= 64 || !(ZAscii::IsLetter(c) || ZAscii::IsDigit(c) || c == '-' || c == '_'))
            return false;
    }
    return n > 0;
}

void ZUpdater::PercentEncode(ZString& out, const char* text) {
    out.Clear();
    out.AssignCString("");
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (ZAscii::IsLetter(c) || ZAscii::IsDigit(c) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out.AppendChar(c);
        } else {
            // Byte 0xC3 gives "%C3". The array has no terminator, so its length is passed along.
            char hex[3] = {'%', ZAscii::kHexUpper[uint8_t(c) >> 4], ZAscii::kHexUpper[c & 15]};
            out.AppendData(hex, 3);
        }
    }
}

bool ZUpdater::IsHttpsUrl(const ZString& url) {
    if (!StartsWith(url, "https://") || url.Length() == 8) return false;
    const char* p = url.CStr();
    if (IsAuthorityEnd(p[8]) || p[8] == '@') return false;
    for (int32_t i = 0; i < url.Length(); ++i)
        if (IsBadUrlByte(p[i])) return false;
    int32_t end = AuthorityEnd(url, 8);
    for (int32_t i = 8; i < end; ++i)
        if (p[i] == '@' || p[i] == '\\') return false;
    return true;
}

bool ZUpdater::IsAcceptableSiteUrl(const ZString& url) {
    if (IsHttpsUrl(url)) return true;
    static const char kLoopback[] = "http://127.0.0.1";
    if (!StartsWith(url, kLoopback)) return false;
    const char* p = url.CStr();
    int32_t i = int32_t(sizeof kLoopback) - 1, n = url.Length();
    if (i < n && p[i] == ':') {
        int32_t digits = 0, port = 0;
        // A sixth digit is read only to be refused below, so the number stays under 1000000 and
        // cannot overflow.
        for (++i; i < n && ZAscii::IsDigit(p[i]) && digits < 6; ++i, ++digits)
            port = port * 10 + (p[i] - '0');
        if (digits < 1 || digits > 5 || port < 1 || port > 65535) return false;
    }
    // A next byte such as "0" or "@" would make this a different host.
    return i == n || IsAuthorityEnd(p[i]);
}

bool ZUpdater::IsAllowedDownloadUrl(const ZString& url) {
    if (!StartsWith(url, "https://")) return false;
    const char* p = url.CStr();
    int32_t end = AuthorityEnd(url, 8);
    int32_t hostLength = end - 8;
    if (hostLength < 1 || hostLength > 253) return false;
    // Refusing ":" makes a link with a port fail even on a listed host.
    for (int32_t i = 8; i < end; ++i)
        if (IsBadUrlByte(p[i]) || p[i] == ':' || p[i] == '@' || p[i] == '\\') return false;
    if (!HostIsDownloadDomain(p + 8, hostLength)) return false;
    for (int32_t i = end; i < url.Length(); ++i)
        if (IsBadUrlByte(p[i])) return false;
    return true;
}
