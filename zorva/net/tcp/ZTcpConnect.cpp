// Connect by host name (resolve, order, then one address or a race) and to
// one address; the local bind.
#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZNetResultCode.h"
#include "ZPoller.h"
#include "ZResolver.h"
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTcpWaits.h"

namespace {

// IPv4 and IPv6 alternating, starting with `firstSix` ? IPv6 : IPv4, each
// family in its own order.
void Alternate(ZSocketAddress* addresses, int32_t count, bool firstSix) {
    // Each array has room for kMaxAttempts entries, so count must not be larger; Connect asks the
    // resolver for no more than that. Any kind other than 6 is sorted with IPv4.
    ZSocketAddress four[ZTcpStream::kMaxAttempts], six[ZTcpStream::kMaxAttempts];
    int32_t n4 = 0, n6 = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (addresses[i].kind == 6)
            six[n6++] = addresses[i];
        else
            four[n4++] = addresses[i];
    }
    const ZSocketAddress* first = firstSix ? six : four;
    const ZSocketAddress* second = firstSix ? four : six;
    int32_t nFirst = firstSix ? n6 : n4, nSecond = firstSix ? n4 : n6;
    int32_t out = 0;
    // Goes on until both lists are used up, so the longer one's rest follows in order: IPv4 A, B,
    // C and IPv6 X with IPv6 first give X, A, B, C.
    for (int32_t i = 0; i < nFirst || i < nSecond; ++i) {
        if (i < nFirst) addresses[out++] = first[i];
        if (i < nSecond) addresses[out++] = second[i];
    }
}

bool BothFamilies(const ZSocketAddress* addresses, int32_t count) {
    bool four = false, six = false;
    for (int32_t i = 0; i < count; ++i) {
        four |= addresses[i].kind == 4;
        six |= addresses[i].kind == 6;
    }
    return four && six;
}

} // namespace

// Asked by Connect before the lookup and again by ConnectAddress after it, as the stream's state
// can change while the lookup waits.
bool ZTcpStream::CanStartConnect() const {
    return m_loop && m_socket < 0 && !m_closed;
}

// Resolves the host, then hands the addresses and the time left to ConnectResolved. Needs a
// running, uncancelled coroutine. Failures found here leave no socket behind, so they only set the
// codes.
bool ZTcpStream::Connect(const char* host, uint16_t port, uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!host || !co || ZCoroutine::IsCancelled(co) || !CanStartConnect()) {
        m_resultCode = kZNetResultCouldNotConnect;
        SetLastErrorOnce(co && ZCoroutine::IsCancelled(co) ? kZNetErrCancelled
                                                           : kZNetErrInvalidArgument);
        return false;
    }
    uint64_t start = ZSysMonotonicMs();
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    // The lookup gets at most half of the time, so that a slow name server leaves some for
    // connecting: 5000 gives 2500. A time-out of 1 would halve to 0, which means no limit here,
    // and is therefore raised to 1.
    uint32_t lookupMs = timeoutMs ? (timeoutMs / 2 ? timeoutMs / 2 : 1) : 0;
    ZSocketAddress addresses[kMaxAttempts];
    ZResolver resolver(m_loop);
    int32_t count = resolver.Resolve(host, addresses, kMaxAttempts, m_preferredFamily, lookupMs);
    resolver.Release();
    uint64_t now = ZSysMonotonicMs();
    m_nameLookupMs = int32_t(now - start);
    if (count == 0) {
        m_resultCode = kZNetResultNotResolved;
        SetLastErrorOnce(kZNetErrHostNotFound);
        return false;
    }
    uint32_t remaining = 0;
    // Time the lookup did not use passes on to the connect: with 5000 ms and a lookup of 300 ms
    // about 4700 remain.
    if (!deadline.NextWait(&remaining)) {
        m_lastError = kZNetErrTimedOut;
        m_resultCode = kZNetResultTimedOut;
        return false;
    }
    return ConnectResolved(addresses, count, port, remaining);
}

bool ZTcpStream::ConnectResolved(ZSocketAddress* addresses, int32_t count, uint16_t port,
                                 uint32_t timeoutMs) {
    // The lookup is not given the port, so it is filled in here for each address.
    for (int32_t i = 0; i < count; ++i)
        addresses[i].port = port;
    if (count == 1) return ConnectAddress(addresses[0], timeoutMs);
    // The route probe is made only when both families are present. Its answer decides which family
    // is tried first; a list of one family keeps the resolver's order.
    if (BothFamilies(addresses, count)) Alternate(addresses, count, ZNetHasIpv6Route());
    return ConnectAny(addresses, count, timeoutMs);
}

// Starts the socket and sleeps until the wait is claimed by completion, time-out, cancellation or
// Close. The state of the wait is a local of this coroutine, shared with the callbacks by pointer.
// Each way out calls ZAsyncWait::End exactly once.
bool ZTcpStream::ConnectAddress(const ZSocketAddress& address, uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    ZConnectWait connect{};
    ZLoopTask* prepared = nullptr;
    ZAsyncWait::Start start = ZAsyncWait::Begin(&connect.wait, m_loop, &prepared);
    if (start != ZAsyncWait::kStarted || !m_loop) {
        ZAsyncWait::End(&connect.wait, nullptr, false);
        m_resultCode = kZNetResultCouldNotConnect;
        SetLastErrorOnce(start == ZAsyncWait::kCancelled     ? kZNetErrCancelled
                         : start == ZAsyncWait::kSetupFailed ? kZNetErrNoMemory
                                                             : kZNetErrInvalidArgument);
        return false;
    }
    // Reset so that, after the wait, a code other than Ok shows that a deeper step has already
    // named the cause.
    m_resultCode = kZNetResultOk;
    if (!CanStartConnect()) {
        ZAsyncWait::End(&connect.wait, nullptr, false);
        m_resultCode = kZNetResultCouldNotConnect;
        return false;
    }
    // Covers the stretch in which StartSocket may complete the wait before this coroutine has gone
    // to sleep.
    connect.settingUp = 1;
    m_connectCallback = OnConnectDone;
    m_connectUser = &connect;
    StartSocket(address, &connect.wait);
    connect.settingUp = 0;
    // Already completed means an immediate connect or a local failure: there is nothing to wait
    // for, so neither timer nor sleep is needed.
    if (!connect.completed) {
        // With a time-out of 0 no timer is set, and the wait has no time limit.
        if (timeoutMs > 0) {
            connect.wait.timerId = m_loop->AddTimer(timeoutMs, OnConnectTimeout, &connect);
            if (!connect.wait.timerId) {
                ZAsyncWait::End(&connect.wait, nullptr, false);
                m_resultCode = kZNetResultCouldNotConnect;
                Close();
                return false;
            }
        }
        m_connectWaiter = &connect.wait;
        ZCancelCallback node{};
        bool linked = ZAsyncWait::Sleep(&connect.wait, &node);
        ZAsyncWait::End(&connect.wait, &node, linked);
    } else {
        ZAsyncWait::End(&connect.wait, nullptr, false);
    }
    // Must stay ahead of any use of a member, since everything below writes to the stream.
    if (connect.wait.closed) return false; // Close set the result; the stream may be gone
    m_connectWaiter = nullptr;
    // Cancellation also discards a connection that was made in the meantime. If the time-out fired
    // as well, the time-out is what gets reported.
    if (connect.timedOut || ZCoroutine::IsCancelled(co)) {
        m_resultCode = connect.timedOut ? kZNetResultTimedOut : kZNetResultCouldNotConnect;
        SetLastErrorOnce(connect.timedOut ? kZNetErrTimedOut : kZNetErrCancelled);
        // Cleared before Close, so that closing finds no callback into a wait that is already
        // over.
        m_connectCallback = nullptr;
        Close();
        return false;
    }
    m_connectCallback = nullptr;
    if (connect.connected) return true;
    // Keeps a more exact code from below: a failed bind arrives here with kZNetResultBindFailed
    // (45) and leaves with it.
    if (m_resultCode == kZNetResultOk) m_resultCode = kZNetResultCouldNotConnect;
    SetLastErrorOnce(kZNetErrOther);
    // A refused or failed socket closes now rather than when its event ends.
    if (m_socket >= 0) Close();
    return false;
}

// Creates, binds and connects the socket; every failure completes the wait
// with failure and leaves its result code.
bool ZTcpStream::StartSocket(const ZSocketAddress& address, ZAsyncWait* wait) {
    // A preferred family of 4 or 6 admits only addresses of that kind; any other value admits
    // every address whose kind is not 0.
    bool familyOk = m_preferredFamily != 4 && m_preferredFamily != 6
                        ? address.kind != 0
                        : address.kind == m_preferredFamily;
    bool ok = false;
    if (!familyOk) {
        m_resultCode = kZNetResultCouldNotConnect;
        SetLastErrorOnce(kZNetErrFamilyNotSupported);
    } else {
        ok = OpenSocket(address);
    }
    // Completes the wait right here on failure or an immediate connect. While m_connecting is set,
    // the outcome comes later through the watch on the socket.
    if (!ok || !m_connecting) OnConnectDone(this, ok, wait);
    return ok;
}

// The socket is made non-blocking first, so that connecting does not hold up the loop's thread,
// and bound before it connects. Until m_socket is assigned, each failure has to close the local
// descriptor itself.
bool ZTcpStream::OpenSocket(const ZSocketAddress& address) {
    bool ipv6 = address.kind == 6;
    ZSocketHandle s = ZSocketCreate(ipv6, kZSocketStream);
    if (s < 0 || !ZSocketSetNonBlocking(s, true)) {
        // Fetched before the close, which is another call into the same socket layer.
        SetLastErrorOnce(ZNetLastError());
        ZSocketClose(s);
        m_resultCode = kZNetResultCouldNotConnect;
        return false;
    }
    if (!BindLocalAddress(s, ipv6)) {
        ZSocketClose(s);
        m_resultCode = kZNetResultBindFailed;
        return false;
    }
    m_socket = s;
    if (ZSocketConnect(s, address)) {
        m_connecting = 0;
        // If the watch cannot be set up, m_socket stays assigned, and ConnectAddress closes it
        // after the wait.
        return WatchSocket(kZInterestRead);
    }
    ZNetError error = ZNetLastError();
    if (error == kZNetErrWouldBlock) {
        m_connecting = 1;
        // A non-blocking connect announces its end by making the socket writable, so write
        // interest is needed here but not after an immediate connect.
        return WatchSocket(kZInterestRead | kZInterestWrite);
    }
    SetLastErrorOnce(error);
    ZSocketClose(s);
    m_socket = kZInvalidSocket;
    m_resultCode = kZNetResultCouldNotConnect;
    return false;
}

void ZTcpStream::OnConnectDone(ZTcpStream*, bool ok, void* user) {
    // user is either the ZConnectWait itself or, from StartSocket, its wait member. The cast holds
    // for both only while wait lies at the very start of ZConnectWait.
    auto* connect = static_cast<ZConnectWait*>(user);
    // Completion and time-out compete for the same wait. Only the one that claims it may set the
    // outcome and wake the coroutine; the other returns without a change.
    if (!ZAsyncWait::Claim(&connect->wait)) return;
    if (!connect->completed) {
        connect->connected = ok;
        connect->completed = 1;
    }
    ZAsyncWait::Wake(&connect->wait);
}

void ZTcpStream::OnConnectTimeout(void* user) {
    auto* connect = static_cast<ZConnectWait*>(user);
    connect->wait.timerId = 0; // fired: the loop has released it
    if (!ZAsyncWait::Claim(&connect->wait)) return;
    if (!connect->completed) {
        connect->completed = 1;
        // Lets ConnectAddress tell a time-out from a refused connection, as both leave connected
        // at 0.
        connect->timedOut = 1;
        connect->connected = 0;
    }
    ZAsyncWait::Wake(&connect->wait);
}

bool ZTcpStream::BindLocalAddress(ZSocketHandle socket, bool ipv6) {
    // With neither address nor port configured there is no bind, and the system picks both when
    // connecting.
    if (m_bindAddress.IsEmpty() && m_bindPort == 0) return true;
    ZSocketAddress local;
    // A port alone is bound on the wildcard address of the socket's own family.
    if (m_bindAddress.IsEmpty()) {
        // A configured address must be of the same family as the target: a local IPv4 address with
        // an IPv6 target fails here, and OpenSocket reports it as a failed bind.
        ZSocketAddress::Any(&local, ipv6, m_bindPort);
    } else if (ZSocketAddress::Parse(&local, m_bindAddress.CStr(), m_bindPort)->kind !=
               (ipv6 ? 6 : 4)) {
        SetLastErrorOnce(kZNetErrFamilyNotSupported);
        return false;
    }
    if (ZSocketBind(socket, local)) return true;
    SetLastErrorOnce(ZNetLastError());
    return false;
}
