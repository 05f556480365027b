// A TLS 1.3 client for the handshake targets: fixed randomness, a sent
// ClientHello (never on a wire), and the ServerHello records built around
// what the fuzzer gives. No stream: a step reads only the bytes fed to it.
#pragma once

#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZX25519.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zfuzz {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v >> 8));
    b->push_back(uint8_t(v));
}

// The client state after its ClientHello, made once (the randomness is
// fixed, so every input meets the same client).
inline bool PrepareClient(ZTlsConnection* c) {
    static ZTlsConnection* prepared = [] {
        static const uint8_t kSeed[32] = {7};
        ZTlsConnection* p = new ZTlsConnection(nullptr);
        ZTlsConnectionSeam::FixRandom(p, kSeed);
        ZBytes record;
        if (!ZTlsConnectionSeam::PrepareHello13(p, "fuzz.example", &record)) __builtin_trap();
        return p;
    }();
    ZTlsConnectionSeam::CopyHello13(prepared, c);
    return true;
}

// supported_versions (TLS 1.3) and an x25519 key_share of a fixed server key.
inline Bytes ValidExtensions() {
    static const uint8_t kServerPrivate[32] = {9, 8, 7};
    uint8_t key[32];
    ZX25519::PublicKey(kServerPrivate, key);
    Bytes e = {0x00, 0x2B, 0x00, 0x02, 0x03, 0x04, 0x00, 0x33, 0x00, 0x24, 0x00, 0x1D, 0x00, 0x20};
    e.insert(e.end(), key, key + 32);
    return e;
}

// supported_versions (TLS 1.3) and a key_share asking for secp384r1, as a
// HelloRetryRequest has them.
inline Bytes ValidRetryExtensions() {
    return {0x00, 0x2B, 0x00, 0x02, 0x03, 0x04, 0x00, 0x33, 0x00, 0x02, 0x00, 0x18};
}

// A ServerHello handshake message echoing the client's session id; with
// `retry`, the random makes it a HelloRetryRequest.
inline Bytes ServerHello(const ZTlsConnection* c, uint16_t suite, const uint8_t* extensions,
                         size_t length, bool retry = false) {
    static const uint8_t kRetryRandom[32] = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11,
                                             0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
                                             0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E,
                                             0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
    const ZBytes& hello = ZTlsConnectionSeam::ClientHello(c);
    const uint8_t* sessionId = hello.Data() + 38;
    Bytes body = {0x03, 0x03};
    if (retry)
        body.insert(body.end(), kRetryRandom, kRetryRandom + 32);
    else
        body.insert(body.end(), 32, 0x5A);
    body.insert(body.end(), sessionId, sessionId + 1 + sessionId[0]);
    Put16(&body, suite);
    body.push_back(0);
    if (length > 0xFFFF) length = 0xFFFF;
    Put16(&body, uint32_t(length));
    body.insert(body.end(), extensions, extensions + length);
    Bytes message = {2, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8),
                     uint8_t(body.size())};
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// Plaintext records of type 22 of at most `chunk` bytes each.
inline Bytes PlainRecords(const Bytes& message, size_t chunk) {
    Bytes out;
    for (size_t at = 0; at < message.size(); at += chunk) {
        size_t n = message.size() - at < chunk ? message.size() - at : chunk;
        out.insert(out.end(), {22, 3, 3, uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), message.begin() + long(at), message.begin() + long(at + n));
    }
    return out;
}

inline bool Feed(ZTlsConnection* c, const Bytes& bytes) {
    return ZTlsConnectionSeam::FeedInput(c, bytes.data(), int32_t(bytes.size()));
}

} // namespace zfuzz
