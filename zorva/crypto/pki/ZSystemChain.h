// Server chain check against a set of trust anchors with path building, the
// stand-in for the platform chain engine. The server's list may be out of
// order and may carry extra or expired cross-signed certificates; anchors
// are looked up by the SHA-256 of their subject.
//
// A chain is trusted when a path leaf -> intermediates -> anchor exists in
// which every certificate is valid now, the leaf passes ZX509::CheckLeaf
// and matches the host, every intermediate passes ZX509::CheckCa for
// serverAuth at its depth (the leaf must list serverAuth itself when it
// has extKeyUsage), every signature verifies (SHA-1 and other weak
// algorithms never do), no RSA key on the path, anchor included, is
// shorter than 2048 bits, and the name constraints of the path's
// certificates and of the anchor hold (ZX509::PathNameConstraintsHold).
#pragma once

#include "ZTrustStore.h"

#include <cstdint>

// Leaf first; the certificates sent may be many, the path built holds at
// most 16 of them (the anchor aside), and a self-issued intermediate does
// not count against a pathLenConstraint above it. `now` is 14 UTC digits. When
// trusted, *leafIssuer (optional) gets the index in `certs` of the leaf's
// issuer on the accepted path (an anchor counts when the server sent it);
// else, or when the leaf's issuer was not sent, -1.
bool ZVerifyChainWithStore(const ZTrustStore* store, const uint8_t* const* certs,
                           const int32_t* lengths, int32_t count, const char* host,
                           int32_t hostLength, const char* now, int32_t* leafIssuer = nullptr);

// The same against ZTrustStore::System at the current time; `host` is
// NUL-terminated UTF-8 of at most 255 bytes. 1 trusted, 0 otherwise.
int ZVerifyChainWithSystemStore(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                                const char* host, int32_t* leafIssuer = nullptr);
