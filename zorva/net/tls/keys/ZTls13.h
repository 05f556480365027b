// The TLS 1.3 key schedule (RFC 8446, section 7.1) for the three suites the
// client speaks: TLS_AES_128_GCM_SHA256 (0x1301), TLS_AES_256_GCM_SHA384
// (0x1302) and TLS_CHACHA20_POLY1305_SHA256 (0x1303).
//
// Stateless: every function works on the caller's byte arrays. Secrets sit
// in 48-byte fields of which the first hash-length bytes are used; keys in
// 32-byte fields, IVs in 12 bytes. Each step has a SHA-256 and a SHA-384
// member; the suite picks one (SHA-384 only for 0x1302). Every function
// returns false, or does nothing, on a null argument or when an HKDF step
// does not give its full output; temporaries are wiped before returning.
#pragma once

#include <cstdint>

// The secrets, keys, IVs and sequence numbers of one epoch (handshake or
// application traffic), both directions. A sequence number of
// ZTls13::kExhausted means no further record is sealed or opened with it.
struct ZTls13Epoch {
    uint8_t clientSecret[48];
    uint8_t serverSecret[48];
    uint8_t clientKey[32];
    uint8_t clientIv[12];
    uint8_t serverKey[32];
    uint8_t serverIv[12];
    uint64_t clientSequence;
    uint64_t serverSequence;

    // Zeroes every byte (a zeroing the optimiser keeps).
    static void Wipe(ZTls13Epoch* epoch);
};

// What the ServerHello chose.
struct ZTls13ServerHelloResult {
    uint16_t suite;
    uint16_t group;
    int32_t hashLength;
    int32_t keyLength;
};

namespace ZTls13 {

constexpr uint64_t kExhausted = ~uint64_t(0);

// 32 or 48 for a known suite, else 0.
int32_t SuiteHashLength(uint16_t suite);
// 16 or 32 for a known suite, else 0.
int32_t SuiteKeyLength(uint16_t suite);

// HKDF-Extract(zeros, PSK), or of hash-length zero bytes without a PSK.
bool EarlySecret256(const uint8_t* psk, int32_t length, uint8_t out[32]);
bool EarlySecret384(const uint8_t* psk, int32_t length, uint8_t out[48]);
// HKDF-Extract(Derive-Secret(early, "derived", ""), shared secret of 32 or 64 bytes).
bool HandshakeSecret256(const uint8_t early[32], const uint8_t* shared, int32_t length,
                        uint8_t out[32]);
bool HandshakeSecret384(const uint8_t early[48], const uint8_t* shared, int32_t length,
                        uint8_t out[48]);
// HKDF-Extract(Derive-Secret(handshake, "derived", ""), zeros).
bool MasterSecret256(const uint8_t handshake[32], uint8_t out[32]);
bool MasterSecret384(const uint8_t handshake[48], uint8_t out[48]);
// HKDF-Expand-Label(secret, label, transcript hash, hash length): Derive-Secret
// with the hash supplied. The label goes without its "tls13 " prefix.
bool ExpandSecret256(const uint8_t secret[32], const char* label, const uint8_t* hash,
                     int32_t hashLength, uint8_t out[32]);
bool ExpandSecret384(const uint8_t secret[48], const char* label, const uint8_t* hash,
                     int32_t hashLength, uint8_t out[48]);
// key = Expand-Label(secret, "key", "", keyLength 16 or 32), IV = Expand-Label(secret, "iv", "",
// 12).
bool TrafficKeys256(const uint8_t secret[32], int32_t keyLength, uint8_t* key, uint8_t iv[12]);
bool TrafficKeys384(const uint8_t secret[48], int32_t keyLength, uint8_t* key, uint8_t iv[12]);
// Expand-Label(secret, "finished", "", hash length).
bool FinishedKey256(const uint8_t secret[32], uint8_t out[32]);
bool FinishedKey384(const uint8_t secret[48], uint8_t out[48]);
// HMAC(finished key of the secret, transcript hash of hash length).
bool FinishedVerifyData256(const uint8_t secret[32], const uint8_t hash[32], uint8_t out[32]);
bool FinishedVerifyData384(const uint8_t secret[48], const uint8_t hash[48], uint8_t out[48]);
// The received verify data must have the hash length and equal the HMAC
// above, compared in constant time.
bool CheckFinished256(const uint8_t secret[32], const uint8_t hash[32], const uint8_t* received,
                      int32_t length);
bool CheckFinished384(const uint8_t secret[48], const uint8_t hash[48], const uint8_t* received,
                      int32_t length);
// Derive-Secret(early, "res binder", "").
bool BinderKey256(const uint8_t early[32], uint8_t out[32]);
bool BinderKey384(const uint8_t early[48], uint8_t out[48]);
// The PSK binder: HMAC(finished key of the binder key, hash).
bool FinishedMac256(const uint8_t binderKey[32], const uint8_t hash[32], uint8_t out[32]);
bool FinishedMac384(const uint8_t binderKey[48], const uint8_t hash[48], uint8_t out[48]);
// Expand-Label(master, "res master", transcript hash through the client Finished).
bool ResumptionMaster256(const uint8_t master[32], const uint8_t hash[32], uint8_t out[32]);
bool ResumptionMaster384(const uint8_t master[48], const uint8_t hash[48], uint8_t out[48]);
// Expand-Label(resumption master, "resumption", ticket nonce of 0..255 bytes).
bool TicketPsk256(const uint8_t resumptionMaster[32], const uint8_t* nonce, int32_t length,
                  uint8_t out[32]);
bool TicketPsk384(const uint8_t resumptionMaster[48], const uint8_t* nonce, int32_t length,
                  uint8_t out[48]);
// Expand-Label(secret, "traffic upd", "", hash length): the secret after a KeyUpdate.
bool NextSecret256(const uint8_t secret[32], uint8_t out[32]);
bool NextSecret384(const uint8_t secret[48], uint8_t out[48]);
// Hash(ClientHello || ServerHello), both with their handshake headers.
bool HashHelloSha256(const uint8_t* clientHello, int32_t clientLength, const uint8_t* serverHello,
                     int32_t serverLength, uint8_t out[32]);
bool HashHelloSha384(const uint8_t* clientHello, int32_t clientLength, const uint8_t* serverHello,
                     int32_t serverLength, uint8_t out[48]);

// Takes the ServerHello (with its header) of the ClientHello sent and makes
// the handshake keys: the suite must be one the ClientHello offered, the
// group's key of the right form (x25519: 32 bytes; secp256r1: 65 bytes
// from 0x04; X25519MLKEM768: 1120 bytes and a decapsulation key;
// secp384r1 and secp521r1, which only a second ClientHello offers: 97 or
// 133 bytes from 0x04 and `retryPrivate`, its 48- or 66-byte scalar); then
// the early secret (from the accepted PSK, whose length must be the
// suite's hash length), the handshake secret, Hash(ClientHello ||
// ServerHello) and the "c hs traffic" and "s hs traffic" secrets with their
// keys and IVs. After a HelloRetryRequest `clientHello` holds the
// transcript's start: message_hash, the HelloRetryRequest and the second
// ClientHello, which is the one that must offer the suite. Both sequence
// numbers start at 0. On failure every output secret, key and IV is wiped.
bool ProcessServerHello(const uint8_t* clientHello, int32_t clientLength,
                        const uint8_t* serverHello, int32_t serverLength,
                        const uint8_t x25519Private[32], const uint8_t* p256Private,
                        const uint8_t* acceptedPsk, int32_t pskLength,
                        const uint8_t* hybridDecapsulationKey, ZTls13ServerHelloResult* result,
                        uint8_t handshakeSecret[48], ZTls13Epoch* handshake,
                        const uint8_t* retryPrivate = nullptr);

// The master secret and the "c ap traffic" / "s ap traffic" secrets with
// their keys and IVs, from the handshake secret and the transcript hash
// through the server Finished. Sequence numbers start at 0. An unknown suite
// fails; on failure every output is wiped.
bool DeriveApplicationSecrets(uint16_t suite, const uint8_t handshakeSecret[48],
                              const uint8_t* transcriptHash, uint8_t masterSecret[48],
                              ZTls13Epoch* application);

} // namespace ZTls13
