// The loop's watch callback: connect completion, hang-ups, flushing the
// write queue and eager reads, in that order, under the abort guard.
#include "ZAlloc.h"
#include "ZEventLoop.h"
#include "ZPoller.h"
#include "ZTcpAbortGuard.h"
#include "ZTcpEventBuffer.h"
#include "ZTcpStream.h"

#include <algorithm>
#include <cstring>

namespace {

// These errors mean that there is nothing to read right now; the connection is still usable.
bool Quiet(ZNetError error) {
    return error == kZNetErrWouldBlock || error == kZNetErrInterrupted;
}

ZNetError PendingError(int32_t pending) {
    return pending > 0 ? ZNetErrorFromCode(pending) : ZNetLastError();
}

} // namespace

void ZTcpStream::OnSocketEvent(int32_t socket, int32_t ready, void* user) {
    auto* stream = static_cast<ZTcpStream*>(user);
    // Ignores an event for a socket that the stream has already closed or replaced.
    if (stream->m_closed || stream->m_socket != socket) return;
    ZTcpAbortGuard guard(stream);
    if (stream->m_connecting && !stream->FinishConnectEvent()) return;
    if (guard.Aborted() || stream->m_closed) return;
    bool readable = (ready & kZReadyReadable) != 0;
    bool writable = (ready & kZReadyWritable) != 0 && stream->m_writeInterest;
    // A hang-up that comes with readable data takes the read path instead, so the last bytes are
    // delivered before the stream closes.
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

// Returns false when the event must go no further: the stream is closed or, after the callback,
// possibly destroyed, so the caller must not touch it then.
bool ZTcpStream::FinishConnectEvent() {
    int32_t pending = ZSocketGetError(m_socket);
    if (pending != 0) m_lastError = PendingError(pending);
    m_connecting = 0;
    // With nothing queued, only reading is of interest. Bytes queued while connecting leave the
    // watch as it is, so that they can be flushed.
    if (m_writeEnd == m_writePosition) {
        SetWatchInterest(kZInterestRead);
        m_writeInterest = 0;
    }
    if (m_connectCallback) {
        // The callback may destroy the stream, and this guard tells whether members can still be
        // used. On failure the callback hears of it before Close runs.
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
    // A hang-up without a pending error counts as the normal end of the stream and leaves
    // m_lastError alone.
    int32_t pending = ZSocketGetError(m_socket);
    if (pending != 0)
        m_lastError = PendingError(pending);
    else
        m_endOfStream = 1;
    Close();
}

// Fills a waiting reader's buffer first, then takes what is left into the read buffer or the
// temporary one. If a reader wants 100 bytes and gets 60, the socket is drained and no second
// receive follows; if it gets all 100, up to kEventReadSize more are received behind them.
void ZTcpStream::ReceiveAndDeliver(ZTcpAbortGuard* guard) {
    ZTcpEventBuffer temp;
    if (!temp.Data()) return;
    bool endOfStream = false;
    m_appendFailed = 0;
    // Kept because ReceiveDirect clears the member, while the callback still needs the address.
    uint8_t* direct = m_directBuffer;
    int32_t directCount = direct ? ReceiveDirect(&endOfStream) : 0;
    if (directCount < 0) return; // failed and closed
    bool drained = direct && directCount < m_directLength;
    // Bytes that go to the read buffer anyway are received in place.
    bool toReadBuffer = directCount > 0 || !m_dataCallback;
    int32_t room = toReadBuffer ? ReserveReadRoom(kEventReadSize) : 0;
    uint8_t* target = room > 0 ? m_readBuffer + m_readLength : temp.Data();
    int32_t limit = room > 0 ? room : kEventReadSize;
    int32_t got = endOfStream || drained ? 0 : ReceiveInto(target, limit, &endOfStream);
    if (room > 0) {
        // Bytes are stored before the callback in each branch. The callback can resume a coroutine
        // that reads on or destroys the stream, so no member is used after it until the guard is
        // checked.
        m_readLength += got;
        if (directCount > 0 && m_dataCallback)
            m_dataCallback(this, direct, directCount, m_dataUser);
    } else if (directCount > 0) {
        if (got > 0) AppendReadBuffer(target, got);
        if (m_dataCallback) m_dataCallback(this, direct, directCount, m_dataUser);
    } else if (got > 0) {
        if (m_dataCallback)
            m_dataCallback(this, target, got, m_dataUser);
        else
            AppendReadBuffer(target, got);
    }
    if (guard->Aborted()) return;
    if (endOfStream) m_endOfStream = 1;
    // Closing waits until after delivery because Close drops the data callback.
    if (endOfStream || m_appendFailed) Close();
}

int32_t ZTcpStream::ReceiveDirect(bool* endOfStream) {
    int32_t n = ZSocketRecv(m_socket, m_directBuffer, m_directLength);
    if (n > 0) {
        m_directBuffer = nullptr;
        return n;
    }
    if (n == 0) {
        m_directBuffer = nullptr;
        *endOfStream = true;
        return 0;
    }
    // The direct buffer stays registered here, so the reader goes on waiting with it; the other
    // outcomes clear it.
    if (Quiet(ZNetLastError())) return 0;
    m_lastError = ZNetLastError();
    m_directBuffer = nullptr;
    Close();
    return -1;
}

// Returns the bytes received so far even when the end or an error follows them, so the caller can
// deliver them first.
int32_t ZTcpStream::ReceiveInto(uint8_t* target, int32_t limit, bool* endOfStream) {
    int32_t got = 0;
    while (got < limit) {
        int32_t want = limit - got;
        int32_t n = ZSocketRecv(m_socket, target + got, want);
        if (n > 0) {
            got += n;
            // A short receive ends the loop and saves a call that would most likely only report
            // would-block.
            if (n < want) break; // the socket had no more
        } else if (n == 0) {
            *endOfStream = true;
            break;
        } else {
            ZNetError error = ZNetLastError();
            if (!Quiet(error)) {
                m_lastError = error;
                m_appendFailed = 1; // close after delivering
            }
            break;
        }
    }
    return got;
}

int32_t ZTcpStream::ReserveReadRoom(int32_t wanted) {
    int32_t unread = m_readLength - m_readPosition;
    // Room shrinks near the cap: with 64 MiB unread a full kEventReadSize of 262144 still fits,
    // with one byte more only 262143.
    int32_t room = kMaxUnread - unread < wanted ? kMaxUnread - unread : wanted;
    if (room <= 0) return 0; // the append path refuses and closes
    if (m_readPosition > 0 && m_readCapacity - m_readLength < room) {
        memmove(m_readBuffer, m_readBuffer + m_readPosition, size_t(unread));
        m_readLength = unread;
        m_readPosition = 0;
    }
    if (m_readCapacity - m_readLength >= room) return room;
    return GrowReadBuffer(m_readLength + room) ? room : 0;
}

// Doubles from 4096, so a total of 10000 gives 16384. Above 0x3fffffff doubling could overflow,
// and the exact total is used. On failure the members keep their old values.
bool ZTcpStream::GrowReadBuffer(int32_t total) {
    int32_t capacity = 4096;
    while (capacity < total)
        capacity = capacity > 0x3fffffff ? total : capacity * 2;
    auto* grown = static_cast<uint8_t*>(ZRealloc(m_readBuffer, uint64_t(capacity)));
    if (!grown) return false;
    m_readBuffer = grown;
    m_readCapacity = capacity;
    return true;
}

bool ZTcpStream::AppendReadBuffer(const uint8_t* data, int32_t length) {
    int32_t unread = m_readLength - m_readPosition;
    // Added in 64 bits so that a large length cannot overflow and slip under the cap.
    if (int64_t(unread) + length > kMaxUnread) {
        m_lastError = kZNetErrNoMemory;
        m_appendFailed = 1;
        return false;
    }
    int32_t total = unread + length;
    // Reclaims the space of consumed bytes before growing. With capacity 8192, position 6000 and
    // length 8000, 4000 new bytes do not fit in the last 192; moving the 2000 unread bytes to the
    // front leaves 6192 free and no reallocation is needed.
    if (m_readPosition > 0 && m_readCapacity - m_readLength < length) {
        memmove(m_readBuffer, m_readBuffer + m_readPosition, size_t(unread));
        m_readLength = unread;
        m_readPosition = 0;
    }
    // If this does not fit, the read position is 0, either from the start or after the move, so
    // total equals m_readLength + length.
    if (m_readLength + length > m_readCapacity && !GrowReadBuffer(total)) {
        m_lastError = kZNetErrNoMemory;
        m_appendFailed = 1;
        return false;
    }
    memcpy(m_readBuffer + m_readLength, data, size_t(length));
    m_readLength += length;
    return true;
}

// Appends and then rotates, which needs no second buffer: with CD unread and AB given, the buffer
// holds CDAB and then ABCD. The start pointer is taken after the append, which may move or
// reallocate the data. A refused append changes no unread bytes.
bool ZTcpStream::PrependReadBuffer(const uint8_t* data, int32_t length) {
    int32_t unread = m_readLength - m_readPosition;
    if (!AppendReadBuffer(data, length)) return false;
    // Rotate the new bytes in front of the older unread ones.
    uint8_t* start = m_readBuffer + m_readPosition;
    std::rotate(start, start + unread, start + unread + length);
    return true;
}
