// The hybrid post-quantum group X25519MLKEM768 (0x11EC): the client share is
// the ML-KEM-768 encapsulation key (1184 bytes) followed by the X25519 public
// key (32); the server share the ML-KEM-768 ciphertext (1088) followed by the
// server's X25519 public key (32); the shared secret the ML-KEM secret (32)
// followed by the X25519 secret (32).
#pragma once

#include <cstdint>

constexpr int32_t kZTlsHybridClientShare = 1216;
constexpr int32_t kZTlsHybridServerShare = 1120;
constexpr int32_t kZTlsHybridSecret = 64;

// The client share from the seeds d and z of ML-KEM-768 and the X25519
// private key; the decapsulation key stays with the caller. False (share
// and key zeroed) for a null argument or a failed key generation.
bool ZTlsHybridKeyGen(const uint8_t x25519Private[32], const uint8_t d[32], const uint8_t z[32],
                      uint8_t share[1216], uint8_t decapsulationKey[2400]);

// ML-KEM-768 decapsulation of the ciphertext, then X25519 with the server's
// key. False when either step fails; the output is then wiped.
bool ZTlsHybridSharedSecret(const uint8_t serverShare[1120], const uint8_t x25519Private[32],
                            const uint8_t decapsulationKey[2400], uint8_t out[64]);
