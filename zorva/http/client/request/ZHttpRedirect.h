// Redirect targets and the HTTPS upgrade of http URLs.
#pragma once

#include "ZString.h"

// The Location resolved against the current URL: an http or https URL
// (scheme lower-cased) with a host, "/" for an empty path, no fragment;
// empty for anything else.
ZString ZHttpResolveRedirect(const char* currentUrl, const char* location);
// "http://host[:80]/rest" -> "https://host/rest"; another port stays.
ZString ZHttpUpgradeToHttps(const char* url);
// The built-in HSTS preload list: the host equals an entry, or ends with
// "." and an entry that includes subdomains (ASCII case ignored).
bool ZHstsPreloadMatch(const char* host);
// Entries of the list (tests).
int32_t ZHstsPreloadCount();
