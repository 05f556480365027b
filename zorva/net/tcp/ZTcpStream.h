// ZTcpStream: the asynchronous TCP byte stream that coroutines read and
// write as if it were blocking. It belongs to one ZEventLoop and is used
// only on that loop's thread. Its non-blocking socket is watched by the
// loop; arriving bytes are read eagerly into a read buffer (straight into a
// waiting reader's buffer when there is one), and what the socket does not
// take at once is queued and sent when it becomes writable.
//
// Lifecycle: closed (new) -> connecting -> open -> closed; end of stream
// (the peer closed) closes it after the last bytes are delivered. A stream
// is never reopened. Unread bytes survive Close and can still be read.
//
// Connect-type operations return bool and leave a result code (libcurl
// numbering, ZNetResultCode.h) and the last ZNetError in the stream; Read
// and Write return a count or a negative ZNetError. Everything that waits
// runs only inside a coroutine on the stream's loop and follows the wait
// protocol of ZAsyncWait (time-outs, cancellation through ZCancelScope).
//
// Any stream code that may resume a coroutine is protected by an abort
// guard: a resumed coroutine may destroy the stream, and the code then
// returns without touching it again.
#pragma once

#include <cstdint>

#include "ZNetDeadline.h"
#include "ZNetError.h"
#include "ZSocket.h"
#include "ZSocketAddress.h"
#include "ZString.h"

class ZEventLoop;
class ZTcpAbortGuard;
struct ZAsyncWait;
struct ZConnectRace;
struct ZConnectAttempt;
struct ZTcpReadWait;

class ZTcpStream {
public:
    using DataCallback = void (*)(ZTcpStream* stream, const uint8_t* data, int32_t length,
                                  void* user);
    using CloseCallback = void (*)(ZTcpStream* stream, void* user);
    using ConnectCallback = void (*)(ZTcpStream* stream, bool ok, void* user);

    // Bytes one readable event receives at most.
    static constexpr int32_t kEventReadSize = 0x40000;
    // Unread bytes held at most: the IMAP client's 64 MiB limit plus one
    // event. A peer that floods beyond it ends the stream (-31).
    static constexpr int32_t kMaxUnread = 64 * 1024 * 1024 + kEventReadSize;
    static constexpr int32_t kMaxBuffer = 0x7fffffff;
    static constexpr uint32_t kStaggerMs = 250;
    static constexpr int32_t kMaxAttempts = 16;

    // Closed, no error, result 0, no callbacks, the thread's preferred family.
    explicit ZTcpStream(ZEventLoop* loop);
    // Raises the abort flag of stream code below on the stack, closes, frees.
    ~ZTcpStream();
    ZTcpStream(const ZTcpStream&) = delete;
    ZTcpStream& operator=(const ZTcpStream&) = delete;

    // --- Connecting (result code 0 on success; the socket is then watched
    // for reading). Time-outs in ms, 0 for none.

    // Resolves the host (within half the time-out), orders the addresses so
    // that the families alternate, then ConnectAddress or ConnectAny.
    bool Connect(const char* host, uint16_t port, uint32_t timeoutMs);
    bool ConnectAddress(const ZSocketAddress& address, uint32_t timeoutMs);
    // Staggered attempts: a new one every kStaggerMs or as soon as one
    // fails; the first socket that becomes writable without error wins.
    bool ConnectAny(const ZSocketAddress* addresses, int32_t count, uint32_t timeoutMs);
    // Binds the socket to the stream's local bind address and port, if any.
    bool BindLocalAddress(ZSocketHandle socket, bool ipv6);

    // Through a SOCKS4 (SOCKS4a when the proxy resolves) or SOCKS5 proxy,
    // under one overall time-out. On success the stream carries the tunnel.
    bool ConnectViaSocks4(const char* host, uint16_t port, const char* proxyHost,
                          uint16_t proxyPort, const char* userId, bool proxyResolves,
                          uint32_t timeoutMs);
    bool ConnectViaSocks5(const char* host, uint16_t port, const char* proxyHost,
                          uint16_t proxyPort, const char* username, const char* password,
                          uint32_t timeoutMs);

    // --- Moving bytes

    // Bytes read (at least 1), 0 at end of stream, or: -22 outside a
    // coroutine or bad arguments, -3 cancelled, -2 time-out (the stream
    // stays open), -31 no wait, the last error (or -1) once closed and
    // drained.
    int32_t Read(void* buffer, int32_t length, uint32_t timeoutMs);
    // Length once everything is sent (handed to the socket), or -22, -3,
    // -31, or -10 (or the last error) when the stream is or becomes closed.
    // With a time-out (ms, 0 for none) a peer that stops reading cannot hold
    // the writer: when the queue has not drained by then the stream is
    // closed (last error -2; part of the bytes may have gone out, so it
    // cannot carry on) and the result is -2 (-31, also closing, when the
    // timer cannot be set).
    int32_t Write(const void* data, int32_t length, uint32_t timeoutMs = 0);
    // Sends or queues without waiting (usable outside coroutines): length,
    // 0 for length 0, -1 for a closed stream, bad arguments or a send
    // failure (the stream is then closed), -31 when the queue cannot grow.
    int32_t Send(const void* data, int32_t length);
    void Close();
    bool SetNoDelay(bool on);
    // For a large answer streaming in: a read that has to wait is woken
    // only once `bytes` (at most kEventReadSize) have arrived, or after
    // holdMs, when it takes whatever came and waits for any byte for the
    // rest of its time-out, so a slow link still shows progress. Fewer
    // wake-ups, each with more to do. 1 (the default) or a hold of 0 wakes
    // for every byte.
    void SetReadLowWater(int32_t bytes, uint32_t holdMs);
    // The preferred family (0, 4 or 6) of streams built later on this
    // thread; returns the previous value.
    static int32_t SetDefaultAddressFamily(int32_t family);

    // Registers the socket with the loop; on failure closes the socket and
    // sets result code 7.
    bool WatchSocket(int32_t interest);
    // The loop's watch callback.
    static void OnSocketEvent(int32_t socket, int32_t ready, void* stream);

    // --- State for owners

    ZEventLoop* Loop() const { return m_loop; }
    ZSocketHandle Socket() const { return m_socket; }
    bool IsClosed() const { return m_closed != 0; }
    ZNetError LastError() const { return m_lastError; }
    int32_t ResultCode() const { return m_resultCode; }
    // Milliseconds the last Connect spent resolving its host.
    int32_t NameLookupMs() const { return m_nameLookupMs; }
    int32_t UnreadBytes() const { return m_readLength - m_readPosition; }
    int32_t QueuedBytes() const { return m_writeEnd - m_writePosition; }

    // --- Settings, written by the owner before connecting

    // An IP literal (empty: the unspecified address) and a port (0: any).
    void SetLocalBind(const ZString& address, uint16_t port);
    int32_t PreferredFamily() const { return m_preferredFamily; }
    void SetPreferredFamily(int32_t family) { m_preferredFamily = family; }
    // Called once, at the end of Close.
    void SetCloseCallback(CloseCallback callback, void* user);

private:
    friend class ZTcpAbortGuard;
    friend struct ZConnectRace;

    // Receiving (ZTcpStreamEvents.cpp).
    bool FinishConnectEvent();
    void HandleHangUp(bool writable);
    void ReceiveAndDeliver(ZTcpAbortGuard* guard);
    // Into a waiting reader's buffer: the count, 0, or -1 when it failed
    // and closed the stream.
    int32_t ReceiveDirect(bool* endOfStream);
    int32_t ReceiveInto(uint8_t* target, int32_t limit, bool* endOfStream);
    // Free room at the end of the read buffer, up to wanted and the cap; 0
    // when there is none.
    int32_t ReserveReadRoom(int32_t wanted);
    bool GrowReadBuffer(int32_t total);
    bool AppendReadBuffer(const uint8_t* data, int32_t length);
    bool PrependReadBuffer(const uint8_t* data, int32_t length);
    void SetWatchInterest(int32_t interest);
    // Reading (ZTcpStreamRead.cpp).
    int32_t TakeUnread(void* buffer, int32_t length);
    int32_t WaitForData(void* buffer, int32_t length, uint32_t timeoutMs);
    int32_t WaitOnce(void* buffer, int32_t length, uint32_t timeoutMs);
    void ApplyLowWater(int32_t bytes);
    static void ReadData(ZTcpStream* stream, const uint8_t* data, int32_t length, void* wait);
    static void ReadClosed(ZTcpStream* stream, void* wait);
    // Writing (ZTcpStreamWrite.cpp).
    bool QueueWrite(const uint8_t* data, int32_t length);
    void FlushWriteQueue();
    int32_t SendDirect(const uint8_t* data, int32_t length);
    void SetLastErrorOnce(ZNetError error);
    int32_t AbandonWrite(ZNetError error);
    // Closing (ZTcpStream.cpp).
    static void WakeWaiter(ZAsyncWait* wait, ZNetError result);
    int32_t ClosedError(int32_t fallback) const;
    // Connecting (ZTcpConnect.cpp, ZTcpConnectRace.cpp).
    bool CanStartConnect() const;
    bool StartSocket(const ZSocketAddress& address, ZAsyncWait* wait);
    bool OpenSocket(const ZSocketAddress& address);
    static void OnConnectDone(ZTcpStream* stream, bool ok, void* wait);
    static void OnConnectTimeout(void* wait);
    bool AdoptWinner(ZSocketHandle socket);
    // SOCKS (ZTcpStreamSocks.cpp).
    bool StartProxyStep(const ZNetDeadline& deadline, uint32_t* remaining);
    bool RefuseProxyArguments(bool refused);
    bool FinishProxyExchange(int32_t outcome);
    bool ConnectResolved(ZSocketAddress* addresses, int32_t count, uint16_t port,
                         uint32_t timeoutMs);

    ZEventLoop* m_loop;
    ZSocketHandle m_socket = kZInvalidSocket;
    uint8_t m_connecting = 0;
    uint8_t m_closed = 0;
    ZNetError m_lastError = 0;
    int32_t m_resultCode = 0;
    int32_t m_nameLookupMs = 0;
    ZString m_bindAddress;
    uint16_t m_bindPort = 0;

    DataCallback m_dataCallback = nullptr;
    void* m_dataUser = nullptr;
    CloseCallback m_closeCallback = nullptr;
    void* m_closeUser = nullptr;
    ConnectCallback m_connectCallback = nullptr;
    void* m_connectUser = nullptr;

    uint8_t* m_writeBuffer = nullptr;
    int32_t m_writeCapacity = 0;
    int32_t m_writePosition = 0;
    int32_t m_writeEnd = 0;

    uint8_t* m_readBuffer = nullptr;
    int32_t m_readCapacity = 0;
    int32_t m_readLength = 0;
    int32_t m_readPosition = 0;

    uint8_t* m_directBuffer = nullptr;
    int32_t m_directLength = 0;

    int32_t m_lowWater = 1;        // as asked
    uint32_t m_lowWaterHoldMs = 0; // how long a read waits for it
    int32_t m_socketLowWater = 1;  // as the socket has it

    uint8_t m_writeInterest = 0;
    uint8_t m_endOfStream = 0;
    uint8_t m_appendFailed = 0; // the read buffer refused bytes: close after delivery
    ZAsyncWait* m_writeWaiter = nullptr;
    ZAsyncWait* m_connectWaiter = nullptr;
    uint8_t* m_abortFlag = nullptr;
    int32_t m_preferredFamily = 0;
};
