// The records on a waiting coroutine's stack for the stream's reads and
// connects, and the race of staggered connect attempts.
#pragma once

#include <cstdint>

#include "ZAsyncWait.h"
#include "ZSocket.h"
#include "ZTcpStream.h"

// Starts a wait of the stream's operations: 0, or the error the operation
// returns (-22 outside a coroutine, -3 cancelled, -31 no wake-up task).
ZNetError ZTcpBeginWait(ZAsyncWait* wait, ZEventLoop* loop, ZLoopTask** prepared);

struct ZTcpReadWait {
    ZAsyncWait wait; // result: bytes, 0 end of stream, or a ZNetError
    uint8_t* buffer;
    int32_t length;
    uint8_t closedDuring; // Close ran while waiting: the stream may be gone
    ZTcpStream::CloseCallback savedClose;
    void* savedCloseUser;
};

struct ZConnectWait {
    ZAsyncWait wait;
    uint8_t connected;
    uint8_t completed;
    uint8_t timedOut;
    uint8_t settingUp; // a completion now only records its result
};

struct ZConnectRace;

struct ZConnectAttempt {
    ZConnectRace* race;
    ZSocketAddress address;
    ZSocketHandle socket;
    uint8_t open;
    uint8_t watched;
    uint8_t failed;
};

struct ZConnectRace {
    ZEventLoop* loop;
    ZTcpStream* stream;
    ZConnectAttempt attempts[ZTcpStream::kMaxAttempts];
    int32_t count;
    int32_t next;
    int32_t openCount;
    ZSocketHandle winner;
    uint8_t result;
    uint8_t finished;
    uint8_t timedOut;
    uint8_t bindFailed;
    uint64_t staggerTimer;
    ZAsyncWait wait; // its timer is the overall time-out

    void StartNextAttempt();
    void FinishRace(bool ok);
    void CloseOpenAttempts();
    void CloseAttempt(ZConnectAttempt* attempt);
    void FailAttempt(ZConnectAttempt* attempt);
    void Win(ZConnectAttempt* attempt);
    void CancelStagger();
    static void OnAttemptEvent(int32_t socket, int32_t ready, void* attempt);
    static void OnStaggerTimer(void* race);
    static void OnRaceTimeout(void* race);
};
