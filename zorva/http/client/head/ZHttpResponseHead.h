// Reading an HTTP/1.1 response head: the status line, the common header
// parser and the TLS reader's own re-read of some lines. Every function
// takes counted bytes from the network and never reads past them.
#pragma once

#include "ZHttpResponse.h"

#include <cstdint>

// The token (ASCII case ignored) occurs in the value, delimited by the
// value's start or end, space, TAB, comma, or a CR after it.
bool ZHttpHasToken(const char* value, int32_t length, const char* token);

// Status line (up to its CRLF or the end): the status code is exactly three
// digits right after the first space; the version text follows "HTTP/"
// (at most 8 bytes). False for an invalid status.
bool ZHttpParseStatusLine(const char* line, int32_t length, int32_t* status, ZString* version);

// The common header parser over CRLF-separated lines (without the status
// line and the final empty line). Values lose leading blanks and are cut at
// their field's cap; Location is never cut (left empty, locationTooLong set).
// An invalid Content-Length, or two that differ, sets it to -1 and raises
// *malformed.
void ZHttpParseResponseHeaders(const char* lines, int32_t length, ZHttpResponse* response,
                               bool* malformed);
// The same with the Location cap given.
void ZHttpParseResponseHeadersCapped(const char* lines, int32_t length, ZHttpResponse* response,
                                     bool* malformed, int32_t locationCap);

// A Strict-Transport-Security value by RFC 6797: false (and -1, off) when
// invalid.
bool ZHttpParseHsts(const char* value, int32_t length, int64_t* maxAge, bool* includeSubdomains);

// The TLS reader's re-read: Location up to 2047 bytes, Set-Cookie,
// Connection (a value starting with "close" sets *mustClose), chunked, and
// Strict-Transport-Security read leniently (the digits after the first
// "max-age=", none giving 0; -1 without it).
void ZHttpRereadTlsHeaders(const char* lines, int32_t length, ZHttpResponse* response,
                           bool* mustClose);
