// One connection an exchange talks over: a plain stream or a TLS
// connection, read and written alike.
#pragma once

#include "ZNetDeadline.h"
#include "ZNetError.h"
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
    // Length when every byte was written by the deadline, -2 when it
    // passed (the connection is then closed: part of the bytes may have
    // gone out), or another failure.
    int32_t WriteAll(const void* data, int32_t length, const ZNetDeadline& deadline) const {
        uint32_t waitMs = 0;
        if (!deadline.NextWait(&waitMs)) return kZNetErrTimedOut;
        return tls ? tls->Write(data, length, waitMs) : tcp->Write(data, length, waitMs);
    }
};
