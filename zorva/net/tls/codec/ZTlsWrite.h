// Writers of TLS 1.3 handshake messages and extensions into caller buffers.
//
// None of them allocates. Each returns the number of bytes written, or -1
// when an argument is out of range or the room is too small; nothing is
// written on -1 unless said otherwise. Integers go out big-endian.
#pragma once

#include <cstdint>

// Type byte and 24-bit length: 4, or -1 for a null `out`, a type above 255
// or a length outside 0..0xFFFFFF.
int32_t ZTlsWriteHandshakeHeader(int32_t type, int32_t length, uint8_t* out);

// The ClientHello body: legacy version, random, empty session id, the
// suites, the null compression method, then the extensions supported_versions
// (1.3 only), supported_groups (the shares' groups in order, then the
// `moreGroups`, which get no share), signature_algorithms, key_share,
// server_name (when nameLength > 0) and the `extra` bytes as they are.
//   suites 1..256, shares 1..8 of 1..8192 bytes each, more groups 0..8,
//   schemes 1..256, a name of 0..255 bytes, extra 0..0xFFFF bytes;
//   room: (nameLength == 0 ? 68 : nameLength + 77) + 6 per share + 2 per
//   more group + 2 per scheme + 2 per suite + the share bytes + extraLength.
// An extension block above 0xFFFF bytes gives -1 after the body was written.
int32_t ZTlsWriteClientHelloBody(const uint8_t clientRandom[32], const uint16_t* suites,
                                 int32_t suiteCount, const uint16_t* groups,
                                 const uint8_t* const* shares, const int32_t* shareLengths,
                                 int32_t shareCount, const uint16_t* schemes, int32_t schemeCount,
                                 uint8_t* out, int32_t room, const char* serverName,
                                 int32_t nameLength, const uint8_t* extra, int32_t extraLength,
                                 const uint16_t* moreGroups = nullptr, int32_t moreGroupCount = 0);

// The second ClientHello (header included) from the first one (`first`, as
// built by ZTlsWriteClientHelloBody, header included) after a
// HelloRetryRequest: the same message but for a key_share of the one
// `share` of `group` (the shares kept when the group is 0), a cookie
// extension when `cookie` is given, and pre_shared_key (which stays last)
// left out unless `keepPsk`; its binder is left as it was, for the caller
// to fill in. *binderListAt gets where the binder list's length sits in the
// message, or -1 without pre_shared_key. The length, or -1 for a malformed
// first message, bad arguments or too little room (first length + share +
// cookie + 16 is enough).
int32_t ZTlsWriteRetryClientHello(const uint8_t* first, int32_t firstLength, uint16_t group,
                                  const uint8_t* share, int32_t shareLength, const uint8_t* cookie,
                                  int32_t cookieLength, bool keepPsk, uint8_t* out, int32_t room,
                                  int32_t* binderListAt);

// The same with exactly two shares: x25519 (32 bytes) and secp256r1 (the
// 65-byte uncompressed point), in that order.
int32_t ZTlsWriteClientHelloBody2(const uint8_t clientRandom[32], const uint16_t* suites,
                                  int32_t suiteCount, const uint8_t x25519Share[32],
                                  const uint8_t p256Share[65], const uint16_t* schemes,
                                  int32_t schemeCount, uint8_t* out, int32_t room,
                                  const char* serverName, int32_t nameLength, const uint8_t* extra,
                                  int32_t extraLength);

// application_layer_protocol_negotiation: 1..256 names of 1..255 bytes whose
// list (a length byte and the name each) stays within 0xFFFC bytes; room at
// least the list size + 6.
int32_t ZTlsWriteAlpnExtension(const char* const* names, const int32_t* lengths, int32_t count,
                               uint8_t* out, int32_t room);

// status_request asking for OCSP with no responder ids and no extensions:
// the 9 bytes 00 05 00 05 01 00 00 00 00; room at least 9.
int32_t ZTlsWriteStatusRequestExtension(uint8_t* out, int32_t room);

// psk_key_exchange_modes with 1..255 modes; room at least count + 5.
int32_t ZTlsWritePskModesExtension(const uint8_t* modes, int32_t count, uint8_t* out, int32_t room);

// pre_shared_key with 1..256 identities of 1..0xFFF9 bytes, each with its
// obfuscated age, and one zero binder of binderLength (32..64) bytes per
// identity. Limits: identity list I = sum(length + 6) <= 0xFFF9, binder list
// B = count * (binderLength + 1), I + B + 4 <= 0xFFFF, room >= I + B + 8.
// *binderOffset: where the first binder entry (its length byte) starts,
// counted from the start of the extension; the binder is written over the
// zeros that follow it.
int32_t ZTlsWritePreSharedKeyExtension(const uint8_t* const* identities,
                                       const int32_t* identityLengths,
                                       const uint32_t* obfuscatedAges, int32_t count,
                                       int32_t binderLength, uint8_t* out, int32_t room,
                                       int32_t* binderOffset);

// The Certificate body: the request context (0..255 bytes), then at least
// one DER certificate of 1..0xFFFFFA bytes, each with empty entry
// extensions. The list (3 + length + 2 per certificate) stays within
// 0xFFFFFA bytes; room at least contextLength + list + 4.
int32_t ZTlsWriteCertificateBody(const uint8_t* context, int32_t contextLength,
                                 const uint8_t* const* certificates, const int32_t* lengths,
                                 int32_t count, uint8_t* out, int32_t room);

// The CertificateVerify body: scheme, then a signature of 1..0xFFFF bytes
// behind its length; room at least length + 4.
int32_t ZTlsWriteCertificateVerifyBody(uint16_t scheme, const uint8_t* signature, int32_t length,
                                       uint8_t* out, int32_t room);
