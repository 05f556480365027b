// One connection an exchange talks over: a plain stream or a TLS
// connection, read and written alike.
#pragma once

#include "ZTcpStream.h"
#include "ZTlsConnection.h"

struct ZHttpWire {
    ZTcpStream* tcp = nullptr;
    ZTlsConnection* tls = nullptr;

    // As the underlying Read: > 0 bytes, 0 the end (TLS: close_notify), or
    // a negative error (TLS: -1 end without close_notify or a bad record).
    int32_t Read(void* buffer, int32_t length, uint32_t timeoutMs) const {
        return tls ? tls->Read(buffer, length, timeoutMs) : tcp->Read(buffer, length, timeoutMs);
    }
    // True when every byte was written.
    bool WriteAll(const void* data, int32_t length) const {
        int32_t n = tls ? tls->Write(data, length) : tcp->Write(data, length);
        return n == length;
    }
};
