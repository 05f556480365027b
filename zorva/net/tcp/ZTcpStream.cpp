// Construction, settings, the loop watch, and Close.
#include "ZTcpStream.h"

#include "ZAlloc.h"
#include "ZAsyncWait.h"
#include "ZEventLoop.h"
#include "ZNetResultCode.h"
#include "ZPoller.h"
#include "ZTcpAbortGuard.h"
#include "ZTcpWaits.h"
#include "ZThreadLocals.h"

ZTcpStream::ZTcpStream(ZEventLoop* loop)
    : m_loop(loop), m_preferredFamily(ZThreadLocals::Current().preferredAddressFamily) {}

ZTcpStream::~ZTcpStream() {
    if (m_abortFlag) *m_abortFlag = 1;
    m_abortFlag = nullptr;
    Close();
    // Freed here and not in Close, because unread bytes stay readable after closing.
    ZFree(m_readBuffer);
}

int32_t ZTcpStream::SetDefaultAddressFamily(int32_t family) {
    int32_t& slot = ZThreadLocals::Current().preferredAddressFamily;
    int32_t previous = slot;
    slot = family;
    return previous;
}

void ZTcpStream::SetLocalBind(const ZString& address, uint16_t port) {
    m_bindAddress = address;
    m_bindPort = port;
}

void ZTcpStream::SetCloseCallback(CloseCallback callback, void* user) {
    m_closeCallback = callback;
    m_closeUser = user;
}

bool ZTcpStream::SetNoDelay(bool on) {
    return !m_closed && m_socket >= 0 && ZSocketSetNoDelay(m_socket, on);
}

bool ZTcpStream::WatchSocket(int32_t interest) {
    if (m_loop && m_loop->AddWatch(m_socket, interest, OnSocketEvent, this)) return true;
    ZSocketClose(m_socket);
    m_socket = kZInvalidSocket;
    // The connect callback is dropped without being called; the caller learns of the failure from
    // the return value.
    m_connectCallback = nullptr;
    m_connecting = 0;
    m_resultCode = kZNetResultCouldNotConnect;
    return false;
}

void ZTcpStream::SetWatchInterest(int32_t interest) {
    if (!m_loop->ModifyWatch(m_socket, interest))
        m_loop->AddWatch(m_socket, interest, OnSocketEvent, this);
}

// The first error is kept. Zero or a positive value is stored as kZNetErrOther, since ClosedError
// passes on only values below zero.
void ZTcpStream::SetLastErrorOnce(ZNetError error) {
    if (m_lastError == 0) m_lastError = error < 0 ? error : kZNetErrOther;
}

int32_t ZTcpStream::ClosedError(int32_t fallback) const {
    return m_lastError < 0 ? m_lastError : fallback;
}

// The closed mark is set even if a time-out or cancellation has already claimed the wait. The
// result is written only after a successful claim, so it cannot replace that of an earlier waker.
void ZTcpStream::WakeWaiter(ZAsyncWait* wait, ZNetError result) {
    wait->closed = 1;
    if (!ZAsyncWait::Claim(wait)) return;
    wait->result = result;
    ZAsyncWait::Wake(wait);
}

void ZTcpStream::Close() {
    if (m_closed) return;
    ZTcpAbortGuard guard(this);
    // Set before anything is woken or called, so a nested Close returns at once.
    m_closed = 1;
    m_connecting = 0;
    m_connectCallback = nullptr;
    m_dataCallback = nullptr;
    m_directBuffer = nullptr;
    m_directLength = 0;
    if (m_socket >= 0) {
        if (m_loop) m_loop->RemoveWatch(m_socket);
        ZSocketClose(m_socket);
        m_socket = kZInvalidSocket;
    }
    ZFree(m_writeBuffer);
    m_writeBuffer = nullptr;
    m_writeCapacity = m_writePosition = m_writeEnd = 0;
    m_writeInterest = 0;
    // Taken out before any waiter runs, so the callback is called at most once.
    CloseCallback closeCallback = m_closeCallback;
    void* closeUser = m_closeUser;
    m_closeCallback = nullptr;
    // Worked out before the first wake, so both waiters get the same error: the stored one, or not
    // connected if there is none.
    ZNetError result = ClosedError(kZNetErrNotConnected);
    if (ZAsyncWait* wait = m_connectWaiter) {
        m_connectWaiter = nullptr;
        // The connect gives up on its own; it may find the stream gone.
        m_resultCode = kZNetResultCouldNotConnect;
        WakeWaiter(wait, result);
        if (guard.Aborted()) return;
    }
    if (ZAsyncWait* wait = m_writeWaiter) {
        m_writeWaiter = nullptr;
        WakeWaiter(wait, result);
        // If the resumed coroutine destroyed the stream, the close callback is skipped, as it
        // would receive a dangling pointer.
        if (guard.Aborted()) return;
    }
    if (closeCallback) closeCallback(this, closeUser);
}

// Turns the outcome of Begin into an error code: 0 means the wait has started, and a failed setup
// is reported as lack of memory.
ZNetError ZTcpBeginWait(ZAsyncWait* wait, ZEventLoop* loop, ZLoopTask** prepared) {
    switch (ZAsyncWait::Begin(wait, loop, prepared)) {
    case ZAsyncWait::kStarted:
        return 0;
    case ZAsyncWait::kNotInCoroutine:
        return kZNetErrInvalidArgument;
    case ZAsyncWait::kCancelled:
        return kZNetErrCancelled;
    case ZAsyncWait::kSetupFailed:
        break;
    }
    return kZNetErrNoMemory;
}
