// ConnectAny: attempts over several addresses, a new one every 250 ms or as
// soon as one fails; the first socket writable without error wins, every
// other one is closed.
#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZNetResultCode.h"
#include "ZPoller.h"
#include "ZTcpStream.h"
#include "ZTcpWaits.h"

namespace {

// A preference of 4 or 6 accepts that kind only; with any other value each address whose kind is
// not 0 passes.
bool FamilyMatches(const ZSocketAddress& a, int32_t preferred) {
    return preferred == 4 || preferred == 6 ? a.kind == preferred : a.kind != 0;
}

} // namespace

// The race lives on this coroutine's stack while timers, watches and the wait hold pointers into
// it. Each path that started some of them must therefore undo them before returning.
bool ZTcpStream::ConnectAny(const ZSocketAddress* addresses, int32_t count, uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!co || !addresses || count <= 0 || !m_loop || ZCoroutine::IsCancelled(co)) {
        m_resultCode = kZNetResultCouldNotConnect;
        SetLastErrorOnce(co && ZCoroutine::IsCancelled(co) ? kZNetErrCancelled
                                                           : kZNetErrInvalidArgument);
        return false;
    }
    m_resultCode = kZNetResultOk;
    ZConnectRace race{};
    race.loop = m_loop;
    race.stream = this;
    race.winner = kZInvalidSocket;
    // Only matching addresses use up a slot: of 20 addresses with 10 of the preferred family, all
    // 10 are tried although kMaxAttempts is 16.
    for (int32_t i = 0; i < count && race.count < kMaxAttempts; ++i) {
        if (!FamilyMatches(addresses[i], m_preferredFamily)) continue;
        race.attempts[race.count++] =
            ZConnectAttempt{&race, addresses[i], kZInvalidSocket, 0, 0, 0};
    }
    if (race.count == 0 || !CanStartConnect()) {
        m_resultCode = kZNetResultCouldNotConnect;
        return false;
    }
    // A single candidate needs no race, so this returns before the wait and its timer exist.
    if (race.count == 1) return ConnectAddress(race.attempts[0].address, timeoutMs);
    ZLoopTask* prepared = nullptr;
    // The wait must be started first, because the timer and the attempts below can claim and wake
    // it.
    if (ZAsyncWait::Begin(&race.wait, m_loop, &prepared) != ZAsyncWait::kStarted) {
        ZAsyncWait::End(&race.wait, nullptr, false);
        m_resultCode = kZNetResultCouldNotConnect;
        return false;
    }
    if (timeoutMs > 0) {
        race.wait.timerId = m_loop->AddTimer(timeoutMs, ZConnectRace::OnRaceTimeout, &race);
        if (!race.wait.timerId) {
            ZAsyncWait::End(&race.wait, nullptr, false);
            m_resultCode = kZNetResultCouldNotConnect;
            return false;
        }
    }
    // This call can already decide the race, by an immediate connection or by every attempt
    // failing, so the wake may come before Sleep.
    race.StartNextAttempt();
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&race.wait, &node);
    ZAsyncWait::End(&race.wait, &node, linked);
    race.CancelStagger();
    // After a cancellation nothing else has marked the race as finished, and after a time-out the
    // attempts are still open. Both are settled here, before the race goes out of scope.
    race.finished = 1;
    race.CloseOpenAttempts();
    bool cancelled = ZCoroutine::IsCancelled(co);
    // A time-out or cancellation outranks a winner: a socket that connected just before the
    // cancellation is closed, not adopted.
    if (race.timedOut || cancelled) {
        ZSocketClose(race.winner);
        m_resultCode = race.timedOut ? kZNetResultTimedOut : kZNetResultCouldNotConnect;
        SetLastErrorOnce(race.timedOut ? kZNetErrTimedOut : kZNetErrCancelled);
        return false;
    }
    // One failed bind is enough to select the bind result code, even if other attempts failed in
    // another way. The general error is stored only when no attempt left a more exact one.
    if (!race.result || race.winner < 0) {
        m_resultCode = race.bindFailed ? kZNetResultBindFailed : kZNetResultCouldNotConnect;
        SetLastErrorOnce(kZNetErrOther);
        return false;
    }
    return AdoptWinner(race.winner);
}

bool ZTcpStream::AdoptWinner(ZSocketHandle socket) {
    m_connecting = 0;
    // Checked again because the coroutine may have slept since the first check and the stream can
    // have changed meanwhile.
    if (!CanStartConnect()) {
        ZSocketClose(socket);
        m_resultCode = kZNetResultCouldNotConnect;
        return false;
    }
    m_socket = socket;
    m_endOfStream = 0;
    // Losing attempts may have stored their errors in the stream; a successful connect starts
    // without them.
    m_lastError = 0;
    ZSocketSetNonBlocking(socket, true);
    return WatchSocket(kZInterestRead);
}

void ZConnectRace::CancelStagger() {
    if (!staggerTimer) return;
    loop->CancelTimer(staggerTimer);
    staggerTimer = 0;
}

// Starts attempts until one is pending, and moves straight on past those that fail at once. If the
// first of three addresses is still pending after 250 ms, the second joins it; if the first fails
// after 100 ms, FailAttempt calls this and the second starts then.
void ZConnectRace::StartNextAttempt() {
    if (finished) return;
    // After an early failure the timer is still running. Left alone, it would start a further
    // attempt too soon, and its id would be overwritten below.
    CancelStagger();
    while (next < count) {
        ZConnectAttempt* a = &attempts[next++];
        bool ipv6 = a->address.kind == 6;
        ZSocketHandle s = ZSocketCreate(ipv6, kZSocketStream);
        if (s < 0 || !ZSocketSetNonBlocking(s, true)) {
            stream->SetLastErrorOnce(ZNetLastError());
            ZSocketClose(s);
            a->failed = 1;
            continue;
        }
        if (!stream->BindLocalAddress(s, ipv6)) {
            ZSocketClose(s);
            a->failed = 1;
            bindFailed = 1;
            continue;
        }
        a->socket = s;
        // Marked open and counted before connecting, since Win and CloseAttempt both take the
        // attempt off openCount.
        a->open = 1;
        openCount++;
        if (ZSocketConnect(s, a->address)) {
            Win(a);
            return;
        }
        ZNetError error = ZNetLastError();
        if (error == kZNetErrWouldBlock &&
            loop->AddWatch(s, kZInterestRead | kZInterestWrite, OnAttemptEvent, a)) {
            a->watched = 1;
            // The last address needs no stagger timer; from here only socket events, the time-out
            // or a cancellation end the race.
            if (next >= count) return;
            staggerTimer = loop->AddTimer(ZTcpStream::kStaggerMs, OnStaggerTimer, this);
            if (staggerTimer) return;
            continue; // no timer: the next attempt starts at once
        }
        // Would-block gets here only when the watch could not be added, and it is not kept as the
        // reason for the failure.
        if (error != kZNetErrWouldBlock) stream->m_lastError = error;
        CloseAttempt(a);
        a->failed = 1;
    }
    // Running out of addresses loses the race only if nothing is pending. If the second of two
    // fails at once while the first is still connecting, openCount is 1 and the race goes on.
    if (openCount == 0) FinishRace(false);
}

// Does nothing for an attempt that is not open, so repeated calls leave openCount right. The watch
// goes before the socket, because the system may reuse a closed handle's number.
void ZConnectRace::CloseAttempt(ZConnectAttempt* a) {
    if (!a->open) return;
    if (a->watched) loop->RemoveWatch(a->socket);
    ZSocketClose(a->socket);
    a->socket = kZInvalidSocket;
    a->open = 0;
    a->watched = 0;
    openCount--;
}

void ZConnectRace::CloseOpenAttempts() {
    for (int32_t i = 0; i < count; ++i)
        CloseAttempt(&attempts[i]);
}

// Closing comes first so that openCount no longer includes this attempt when StartNextAttempt
// tests it for zero.
void ZConnectRace::FailAttempt(ZConnectAttempt* a) {
    CloseAttempt(a);
    a->failed = 1;
    StartNextAttempt();
}

// Moves the socket from the attempt to winner. With open cleared, the CloseOpenAttempts call
// inside FinishRace passes over it.
void ZConnectRace::Win(ZConnectAttempt* a) {
    if (a->watched) loop->RemoveWatch(a->socket);
    a->watched = 0;
    a->open = 0;
    openCount--;
    winner = a->socket;
    a->socket = kZInvalidSocket;
    FinishRace(true);
}

void ZConnectRace::FinishRace(bool ok) {
    if (finished) return;
    result = ok;
    finished = 1;
    CancelStagger();
    CloseOpenAttempts();
    if (!ZAsyncWait::Claim(&wait)) {
        // The time-out or a cancellation came first.
        ZSocketClose(winner);
        // Reset so that ConnectAny does not close the same handle a second time.
        winner = kZInvalidSocket;
        return;
    }
    ZAsyncWait::Wake(&wait);
}

void ZConnectRace::OnAttemptEvent(int32_t socket, int32_t ready, void* user) {
    auto* a = static_cast<ZConnectAttempt*>(user);
    ZConnectRace* race = a->race;
    // Drops events that arrive after the race was decided or for a socket the attempt no longer
    // holds.
    if (race->finished || !a->open || socket != a->socket) return;
    int32_t pending = ZSocketGetError(socket);
    if (pending != 0) {
        race->stream->m_lastError = pending > 0 ? ZNetErrorFromCode(pending) : ZNetLastError();
        race->FailAttempt(a);
    } else if (ready & kZReadyWritable) {
        // Writable with no pending error means connected. Readable alone decides nothing, and the
        // attempt stays pending.
        race->Win(a);
    } else if (ready & (kZReadyError | kZReadyHangUp)) {
        race->FailAttempt(a);
    }
}

void ZConnectRace::OnStaggerTimer(void* user) {
    auto* race = static_cast<ZConnectRace*>(user);
    // The timer has fired, so its id is cleared before StartNextAttempt would try to cancel it.
    race->staggerTimer = 0;
    race->StartNextAttempt();
}

void ZConnectRace::OnRaceTimeout(void* user) {
    auto* race = static_cast<ZConnectRace*>(user);
    race->wait.timerId = 0;
    // A failed claim means that a result or a cancellation came first, and timedOut must then stay
    // clear. The open attempts are left for ConnectAny to close once it resumes.
    if (!ZAsyncWait::Claim(&race->wait)) return;
    if (!race->finished) {
        race->timedOut = 1;
        race->finished = 1;
    }
    ZAsyncWait::Wake(&race->wait);
}
