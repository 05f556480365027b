// The client's TLS 1.3 ClientHello: one message offering TLS 1.3 only, with
// a key share for every group most servers speak, so that a
// HelloRetryRequest round trip is needed only by servers that take nothing
// but the groups listed without a share.
#pragma once

#include <cstdint>

// The groups listed after those with a share, without one: a
// HelloRetryRequest may ask for these and no others.
constexpr uint16_t kZTlsRetryGroups[] = {0x0018, 0x0019}; // secp384r1, secp521r1
constexpr int32_t kZTlsRetryGroupCount = 2;

// The whole ClientHello (header included) into `out`: the suites (1..16;
// none means 0x1301, 0x1302, 0x1303), groups X25519MLKEM768 (only with a
// `hybridShare` of 1216 bytes), x25519 and secp256r1 with their shares in
// that order, then kZTlsRetryGroups, the seven signature schemes,
// server_name with at most the first 255 bytes of a non-empty name, then
// the `extra` extensions as they are. The message length, or -1 for a bad
// argument, a P-256 private key out of range or too little room
// (extraLength + 3072 is always enough).
int32_t ZTlsBuildClientHello13(const uint8_t x25519Private[32], const uint8_t p256Private[32],
                               const uint8_t clientRandom[32], uint8_t* out, int32_t room,
                               const char* serverName, const uint8_t* extra, int32_t extraLength,
                               const uint16_t* suites, int32_t suiteCount,
                               const uint8_t* hybridShare);

// The PSK binder of a ClientHello (`message`, header included) written over
// the zero binder after the binder list's length at `binderListAt`: the
// HMAC under the PSK's binder key of the transcript hash of `prefix` (the
// messages before this ClientHello; may be null) and the message up to that
// length. The PSK is 32 or 48 bytes, SHA-256 or SHA-384.
bool ZTlsFillBinder(const uint8_t* prefix, int32_t prefixLength, uint8_t* message,
                    int32_t binderListAt, const uint8_t* psk, int32_t pskLength);
