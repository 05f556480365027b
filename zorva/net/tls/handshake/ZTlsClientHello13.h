// The client's TLS 1.3 ClientHello: one message offering TLS 1.3 only, with
// a key share for every group the client speaks so that no
// HelloRetryRequest round trip is ever needed.
#pragma once

#include <cstdint>

// The whole ClientHello (header included) into `out`: the suites (1..16;
// none means 0x1301, 0x1302, 0x1303), groups X25519MLKEM768 (only with a
// `hybridShare` of 1216 bytes), x25519 and secp256r1 with their shares in
// that order, the seven signature schemes, server_name with at most the
// first 255 bytes of a non-empty name, then the `extra` extensions as they
// are. The message length, or -1 for a bad argument, a P-256 private key
// out of range or too little room (extraLength + 3072 is always enough).
int32_t ZTlsBuildClientHello13(const uint8_t x25519Private[32], const uint8_t p256Private[32],
                               const uint8_t clientRandom[32], uint8_t* out, int32_t room,
                               const char* serverName, const uint8_t* extra, int32_t extraLength,
                               const uint16_t* suites, int32_t suiteCount,
                               const uint8_t* hybridShare);
