/*
 * Produces the URLs the request loop goes to next: a redirect target made absolute and checked, or
 * an http URL rewritten to https. An empty string means there is no usable target, so callers of
 * the resolver have to test for it.
 */
#include "ZHttpRedirect.h"

#include "ZHttpText.h"
#include "ZUrl.h"

ZString ZHttpResolveRedirect(const char* currentUrl, const char* location) {
    ZString none;
    if (!currentUrl || !location) return none;
    ZString resolved = ZUrl::Resolve(currentUrl, location);
    ZUrlParts parts;
    if (!ZUrl::Split(resolved.CStr(), &parts)) return none;
    parts.scheme.MakeLower();
    if (parts.scheme.Compare("https") != 0 && parts.scheme.Compare("http") != 0) return none;
    if (!parts.hasAuthority) return none;
    // The host part: the authority without user information and port.
    const char* a = parts.authority.CStr();
    const char* at = a;
    for (const char* p = a; *p; p++)
        if (*p == '@') at = p + 1;
    if (*at == '\0' || *at == ':') return none;
    if (parts.path.IsEmpty()) parts.path.SetCString("/");
    parts.hasFragment = 0;
    parts.fragment.Clear();
    return ZUrl::Compose(parts);
}

ZString ZHttpUpgradeToHttps(const char* url) {
    ZString out;
    if (!url) return out;
    const char* rest = url;
    if (ZHttpEqualNoCase(rest, "http://", 7)) rest += 7;
    const char* end = rest;
    while (*end && *end != '/' && *end != '?' && *end != '#')
        end++;
    int32_t authority = int32_t(end - rest);
    // Port 80 would otherwise be kept as the TLS port. "example.com:80" shrinks from 14 bytes to
    // 11, while "example.com:8080" ends in "080" and stays.
    if (authority >= 3 && ZHttpEqualNoCase(end - 3, ":80", 3)) authority -= 3;
    out.SetCString("https://");
    out.AppendData(rest, authority);
    out.AppendCString(end);
    return out;
}
