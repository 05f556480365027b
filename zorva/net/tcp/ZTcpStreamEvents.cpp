// The loop's watch callback: connect completion, hang-ups, flushing the
// write queue and eager reads, in that order, under the abort guard.
#include "ZAlloc.h"
#include "ZEventLoop.h"
#include "ZPoller.h"
#include "ZTcpAbortGuard.h"
#include "ZTcpEventBuffer.h"
#include "ZTcpStream.h"

#include <cstring>

namespace {

bool Quiet(ZNetError error) {
    return error == kZNetErrWouldBlock || error == kZNetErrInterrupted;
}

ZNetError PendingError(int32_t pending) {
    return pending > 0 ? ZNetErrorFromCode(pending) : ZNetLastError();
}

} // namespace

void ZTcpStream::OnSocketEvent(int32_t socket, int32_t ready, void* user) {
    auto* stream = static_cast<ZTcpStream*>(user);
    if (stream->m_closed || stream->m_socket != socket) return;
    ZTcpAbortGuard guard(stream);
    if (stream->m_connecting && !stream->FinishConnectEvent()) return;
    if (guard.Aborted() || stream->m_closed) return;
    bool readable = (ready & kZReadyReadable) != 0;
    bool writable = (ready & kZReadyWritable) != 0 && stream->m_writeInterest;
    if ((ready & (kZReadyError | kZReadyHangUp)) && !readable) {
        stream->HandleHangUp(writable);
        return;
    }
    if (writable) {
        stream->FlushWriteQueue();
        if (guard.Aborted() || stream->m_closed) return;
    }
    if (readable) stream->ReceiveAndDeliver(&guard);
}

bool ZTcpStream::FinishConnectEvent() {
    int32_t pending = ZSocketGetError(m_socket);
    if (pending != 0) m_lastError = PendingError(pending);
    m_connecting = 0;
    if (m_writeEnd == m_writePosition) {
        SetWatchInterest(kZInterestRead);
        m_writeInterest = 0;
    }
    if (m_connectCallback) {
        ZTcpAbortGuard guard(this);
        m_connectCallback(this, pending == 0, m_connectUser);
        if (guard.Aborted()) return false;
    }
    if (m_closed) return false;
    if (pending != 0) {
        Close();
        return false;
    }
    return true;
}

void ZTcpStream::HandleHangUp(bool writable) {
    if (writable) {
        FlushWriteQueue();
        return;
    }
    int32_t pending = ZSocketGetError(m_socket);
    if (pending != 0)
        m_lastError = PendingError(pending);
    else
        m_endOfStream = 1;
    Close();
}

void ZTcpStream::ReceiveAndDeliver(ZTcpAbortGuard* guard) {
    ZTcpEventBuffer temp;
    uint8_t* buffer = temp.Data();
    if (!buffer) return;
    bool endOfStream = false;
    bool drained = false;
    m_appendFailed = 0;
    uint8_t* direct = m_directBuffer;
    int32_t directCount = 0;
    if (direct) {
        int32_t n = ZSocketRecv(m_socket, direct, m_directLength);
        if (n > 0) {
            directCount = n;
            drained = n < m_directLength; // the socket had no more
            m_directBuffer = nullptr;
        } else if (n == 0) {
            m_directBuffer = nullptr;
            endOfStream = true;
        } else if (!Quiet(ZNetLastError())) {
            m_lastError = ZNetLastError();
            m_directBuffer = nullptr;
            Close();
            return;
        }
    }
    int32_t got = 0;
    while (!endOfStream && !drained && got < kEventReadSize) {
        int32_t want = kEventReadSize - got;
        int32_t n = ZSocketRecv(m_socket, buffer + got, want);
        if (n > 0) {
            got += n;
            drained = n < want;
        } else if (n == 0) {
            endOfStream = true;
        } else {
            ZNetError error = ZNetLastError();
            if (!Quiet(error)) {
                m_lastError = error;
                m_appendFailed = 1; // close after delivering
            }
            break;
        }
    }
    if (directCount > 0) {
        if (got > 0) AppendReadBuffer(buffer, got);
        if (m_dataCallback) m_dataCallback(this, direct, directCount, m_dataUser);
    } else if (got > 0) {
        if (m_dataCallback)
            m_dataCallback(this, buffer, got, m_dataUser);
        else
            AppendReadBuffer(buffer, got);
    }
    if (guard->Aborted()) return;
    if (endOfStream) m_endOfStream = 1;
    if (endOfStream || m_appendFailed) Close();
}

bool ZTcpStream::AppendReadBuffer(const uint8_t* data, int32_t length) {
    int32_t unread = m_readLength - m_readPosition;
    if (int64_t(unread) + length > kMaxUnread) {
        m_lastError = kZNetErrNoMemory;
        m_appendFailed = 1;
        return false;
    }
    int32_t total = unread + length;
    if (m_readPosition > 0 && m_readCapacity - m_readLength < length) {
        memmove(m_readBuffer, m_readBuffer + m_readPosition, size_t(unread));
        m_readLength = unread;
        m_readPosition = 0;
    }
    if (m_readLength + length > m_readCapacity) {
        int32_t capacity = 4096;
        while (capacity < total)
            capacity = capacity > 0x3fffffff ? total : capacity * 2;
        auto* grown = static_cast<uint8_t*>(ZRealloc(m_readBuffer, uint64_t(capacity)));
        if (!grown) {
            m_lastError = kZNetErrNoMemory;
            m_appendFailed = 1;
            return false;
        }
        m_readBuffer = grown;
        m_readCapacity = capacity;
    }
    memcpy(m_readBuffer + m_readLength, data, size_t(length));
    m_readLength += length;
    return true;
}
