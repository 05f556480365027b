// The header list of an HTTP/2 request, in this order: ":method",
// ":scheme" "https", ":authority" (the Host text, default port 443),
// ":path", "user-agent"; "accept" "*/*" unless an extra line names it;
// with a body "content-type" (application/octet-stream when none) and
// "content-length"; "cookie" when there is one (sensitive); then the extra
// header lines with lower-cased names, leaving out lines without ":" or
// with a name of 0 or more than 63 bytes, and the connection-specific
// fields HTTP/2 forbids. Authorization, Proxy-Authorization and Cookie
// lines are marked sensitive.
#pragma once

#include "ZHttp2Header.h"

#include <cstdint>

struct ZHttp2Request;

constexpr int32_t kZHttp2MaxExtraLines = 16;
// Five fixed fields, accept, content-type, content-length, cookie, extras.
constexpr int32_t kZHttp2MaxRequestHeaders = 9 + kZHttp2MaxExtraLines;

// Fills out (room for kZHttp2MaxRequestHeaders) and *count. False when the
// extra lines would give more than 16 fields (one is never silently
// dropped: it may be a credential) or the authority does not fit.
bool ZHttp2BuildRequestHeaders(const ZHttp2Request& request, ZHttp2Header* out, int32_t* count);
// Wipes the values of the list (they may hold credentials).
void ZHttp2WipeHeaders(ZHttp2Header* headers, int32_t count);
