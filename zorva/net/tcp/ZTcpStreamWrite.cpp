// Send straight to the socket while it takes the bytes; queue the rest and
// flush it on writable events. Write waits for the queue to drain.
#include "ZAlloc.h"
#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZPoller.h"
#include "ZTcpAbortGuard.h"
#include "ZTcpStream.h"
#include "ZTcpWaits.h"

#include <cstring>

// A return of `length` means that each byte was taken by the socket or queued, not that the queue
// is empty; Write checks that itself.
int32_t ZTcpStream::Send(const void* data, int32_t length) {
    if (m_closed || m_socket < 0 || length < 0 || !data) return kZNetErrOther;
    if (length == 0) return 0;
    // Older queued bytes must go first, or the new ones would overtake them. While connecting, no
    // flush is tried.
    if (!m_connecting && m_writeEnd > m_writePosition) {
        ZTcpAbortGuard guard(this);
        FlushWriteQueue();
        // The flush may wake a coroutine that destroys the stream, so the guard is asked before
        // m_closed is read.
        if (guard.Aborted() || m_closed) return kZNetErrOther;
    }
    auto* bytes = static_cast<const uint8_t*>(data);
    if (m_connecting || m_writeEnd > m_writePosition) {
        if (QueueWrite(bytes, length)) return length;
        m_lastError = kZNetErrNoMemory;
        return kZNetErrNoMemory;
    }
    return SendDirect(bytes, length);
}

// With 10000 bytes, if the socket takes 6000 and then would block, 4000 are queued and 10000 is
// returned; if the queue refuses them, 6000 is returned.
int32_t ZTcpStream::SendDirect(const uint8_t* data, int32_t length) {
    int32_t sent = 0;
    while (sent < length) {
        int32_t n = ZSocketSend(m_socket, data + sent, length - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        // A result of 0 carries no error code to fetch, so it counts as kZNetErrOther and closes
        // the stream.
        ZNetError error = n < 0 ? ZNetLastError() : kZNetErrOther;
        if (error == kZNetErrInterrupted) continue;
        if (error == kZNetErrWouldBlock) {
            if (QueueWrite(data + sent, length - sent)) return length;
            m_lastError = kZNetErrNoMemory;
            return sent > 0 ? sent : kZNetErrNoMemory;
        }
        SetLastErrorOnce(error);
        Close();
        return kZNetErrOther;
    }
    return length;
}

// Unsent bytes lie between m_writePosition and m_writeEnd. New ones go behind them, after growing
// or compacting the buffer if the tail is too short. On false the queue is unchanged.
bool ZTcpStream::QueueWrite(const uint8_t* data, int32_t length) {
    int32_t unsent = m_writeEnd - m_writePosition;
    // Summed in 64 bits, since two int32_t values could overflow.
    if (int64_t(unsent) + length > kMaxBuffer) return false;
    int32_t need = unsent + length;
    if (need > m_writeCapacity) {
        int32_t capacity = 4096;
        // A need of 10000 gives 4096, 8192, then 16384. Above 0x3fffffff doubling would overflow,
        // so the exact need is taken.
        while (capacity < need)
            capacity = capacity > 0x3fffffff ? need : capacity * 2;
        auto* grown = static_cast<uint8_t*>(ZMalloc(uint64_t(capacity)));
        if (!grown) return false;
        if (unsent > 0) memcpy(grown, m_writeBuffer + m_writePosition, size_t(unsent));
        ZFree(m_writeBuffer);
        m_writeBuffer = grown;
        m_writeCapacity = capacity;
        m_writePosition = 0;
        m_writeEnd = unsent;
    } else if (m_writeCapacity - m_writeEnd < length) {
        // With capacity 4096, position 3000 and end 4000, 500 more bytes fit in total but not in
        // the 96 at the tail, so the 1000 unsent ones slide to the front. The ranges may overlap,
        // hence memmove.
        memmove(m_writeBuffer, m_writeBuffer + m_writePosition, size_t(unsent));
        m_writePosition = 0;
        m_writeEnd = unsent;
    }
    memcpy(m_writeBuffer + m_writeEnd, data, size_t(length));
    m_writeEnd += length;
    if (!m_writeInterest) {
        SetWatchInterest(m_endOfStream ? kZInterestWrite : kZInterestRead | kZInterestWrite);
        m_writeInterest = 1;
    }
    return true;
}

void ZTcpStream::FlushWriteQueue() {
    while (m_writePosition < m_writeEnd) {
        int32_t n =
            ZSocketSend(m_socket, m_writeBuffer + m_writePosition, m_writeEnd - m_writePosition);
        if (n > 0) {
            m_writePosition += n;
            continue;
        }
        ZNetError error = n < 0 ? ZNetLastError() : kZNetErrOther;
        if (error == kZNetErrInterrupted) continue;
        // The position already covers what was sent, so the next flush resumes there.
        if (error == kZNetErrWouldBlock) return;
        SetLastErrorOnce(error);
        Close();
        return;
    }
    m_writePosition = m_writeEnd = 0;
    if (m_writeInterest) {
        // After the end of the stream there is no read interest to fall back to, so the watch goes
        // away entirely.
        if (m_endOfStream)
            m_loop->RemoveWatch(m_socket);
        else
            SetWatchInterest(kZInterestRead);
        m_writeInterest = 0;
    }
    if (ZAsyncWait* wait = m_writeWaiter) {
        // Cleared before the wake, because the resumed coroutine may start another Write or
        // destroy the stream. Claim fails if something else has already ended the wait.
        m_writeWaiter = nullptr;
        if (ZAsyncWait::Claim(wait)) ZAsyncWait::Wake(wait);
    }
}

int32_t ZTcpStream::Write(const void* data, int32_t length, uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!co || !data || length < 1) return kZNetErrInvalidArgument;
    if (ZCoroutine::IsCancelled(co)) return kZNetErrCancelled;
    if (m_closed || m_socket < 0) return ClosedError(kZNetErrNotConnected);
    ZAsyncWait wait;
    ZLoopTask* prepared = nullptr;
    // Begun before Send, so a failure here returns with nothing sent.
    if (ZNetError error = ZTcpBeginWait(&wait, m_loop, &prepared)) return error;
    int32_t sent = Send(data, length);
    if (sent != length || m_writeEnd == m_writePosition) {
        ZAsyncWait::End(&wait, nullptr, false);
        if (sent == length) return length;
        return m_lastError < 0 ? m_lastError : ZNetLastError();
    }
    m_writeWaiter = &wait;
    if (timeoutMs > 0 && !ZAsyncWait::ArmTimeout(&wait, timeoutMs)) {
        // The wait lives on this stack frame, so the stream must not keep its address past the
        // return.
        m_writeWaiter = nullptr;
        ZAsyncWait::End(&wait, nullptr, false);
        return AbandonWrite(kZNetErrNoMemory);
    }
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&wait, &node);
    ZAsyncWait::End(&wait, &node, linked);
    // Unlike a time-out, a cancellation leaves the stream open and the bytes queued. wait.closed
    // is tested first because the stream's members may be gone.
    if (ZCoroutine::IsCancelled(co)) {
        if (!wait.closed && m_writeWaiter == &wait) m_writeWaiter = nullptr;
        return kZNetErrCancelled;
    }
    if (wait.closed) return wait.result; // the stream may be gone
    if (m_writeWaiter == &wait) m_writeWaiter = nullptr;
    if (m_closed) return ClosedError(kZNetErrNotConnected);
    // The queue may have drained just after the timer won the wait.
    if (wait.result == ZAsyncWait::kTimedOut && m_writeEnd > m_writePosition)
        return AbandonWrite(kZNetErrTimedOut);
    return length;
}

// The queue still holds part of a write that gave up: the peer would get a
// truncated message, so the stream ends here.
int32_t ZTcpStream::AbandonWrite(ZNetError error) {
    // Recorded before Close, after which no member may be touched.
    SetLastErrorOnce(error);
    Close(); // may destroy the stream
    return error;
}
