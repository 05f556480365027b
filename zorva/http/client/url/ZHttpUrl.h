// Absolute http and https URLs as the client sends them: scheme (letters in
// any case), an authority without user information, and the path and query
// (the fragment is dropped). Hosts with bytes of 0x80 and above are turned
// into their ASCII form; an IPv6 literal's brackets are removed.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZHttpUrl {
    bool https = false;
    ZString host;
    uint16_t port = 0;
    ZString target; // path and query; "/" at least
};

// "https://" (port 443) or "http://" (port 80) followed by the authority.
// False for null, a byte below 0x21 or 0x7F anywhere, another scheme, user
// information, a host of 0 or more than 253 bytes, or a port outside 1-65535.
bool ZHttpParseUrl(const char* url, ZHttpUrl* out);
// The same for "http://" only.
bool ZHttpParseHttpUrl(const char* url, ZHttpUrl* out);
// The authority and target after the scheme's "//".
bool ZHttpParseAuthority(const char* text, uint16_t defaultPort, ZHttpUrl* out);
// The URL without its fragment (a proxy's absolute-form target).
ZString ZHttpDropFragment(const char* url);
