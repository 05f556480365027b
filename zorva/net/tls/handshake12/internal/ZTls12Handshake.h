// The local state of one TLS 1.2 handshake, wiped when it is dropped.
#pragma once

#include "ZBytes.h"
#include "ZSecureZero.h"

#include <cstdint>
#include <cstring>

struct ZTls12Handshake {
    static constexpr int32_t kMaxMessages = 0xFFFFC; // the server's messages
    static constexpr int32_t kMaxFlightAlerts = 4;

    uint8_t clientRandom[32] = {};
    uint8_t serverRandom[32] = {};
    uint16_t suite = 0;
    int32_t keyLength = 0;
    bool sha384 = false;
    bool ecdsa = false;

    // Every handshake message so far, in order: the transcript, and what
    // the client CertificateVerify signs.
    ZBytes messages;
    int32_t messageBytes = 0;
    // Our records not yet written: a flight goes out in one write, so that
    // no record waits for the peer's acknowledgement of the one before.
    ZBytes outgoing;
    int32_t outgoingBytes = 0;
    // The server's flight as received, not yet cut into messages.
    ZBytes flight;
    int32_t flightBytes = 0;

    bool helloSeen = false;
    bool keyExchangeSeen = false;
    bool requestSeen = false;
    bool done = false;
    ZBytes certificate; // the server's Certificate body
    int32_t leafOffset = 0;
    int32_t leafLength = 0;
    uint16_t group = 0;
    uint8_t point[97] = {};
    int32_t pointLength = 0;
    uint8_t params[256] = {};
    int32_t paramsLength = 0;
    uint16_t scheme = 0;
    uint8_t signature[600] = {};
    int32_t signatureLength = 0;
    uint8_t clientKeyExchange[5 + 97] = {};
    int32_t clientKeyExchangeLength = 0;
    uint16_t clientScheme = 0; // 0: an empty client Certificate
    int32_t alertsSkipped = 0;
    uint8_t master[48] = {};

    ZTls12Handshake() = default;
    ZTls12Handshake(const ZTls12Handshake&) = delete;
    ZTls12Handshake& operator=(const ZTls12Handshake&) = delete;
    ~ZTls12Handshake() {
        ZSecureZero(master, sizeof master);
        messages.SecureRelease();
        outgoing.SecureRelease();
        flight.SecureRelease();
    }

    // Appends to a buffer whose room doubles; false when it cannot grow.
    static bool Append(ZBytes* buffer, int32_t* used, const uint8_t* data, int32_t length) {
        if (length <= 0) return true;
        int32_t want = *used + length;
        if (buffer->Size() < want) {
            int32_t room = buffer->Size() > 0 ? buffer->Size() : 0x4800;
            while (room < want)
                room *= 2;
            if (!buffer->Resize(room)) return false;
        }
        memcpy(buffer->WritableData() + *used, data, size_t(length));
        *used = want;
        return true;
    }
};
