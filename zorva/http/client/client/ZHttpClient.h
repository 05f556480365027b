// ZHttpClient: the HTTP/1.1 client (HTTP/2 is reached through the same
// requests once a session speaks it).
//
// Contract for owners (the updater transport and others):
//  - Build one client in place inside one coroutine's reach, on one
//    ZEventLoop, and use it from coroutines of that loop's thread only. It
//    is not copyable and nothing in it is locked.
//  - Set options by writing the public fields below between requests (the
//    setters exist where a value must be checked). Defaults: HTTP/1.1,
//    "Connection: close", no cookies, no decoding, no proxy, no pool.
//  - Get, Perform and Post return true when a response was received and
//    recorded (any status, also an unfollowed 3xx); false when the request
//    failed, with the reason in LastError() (codes in ZNetResultCode.h:
//    1 https-only refusal, malformed Content-Length or a Location too long
//    to follow; 6/7/28/45 connect; 18 body shorter than announced, the
//    response then marked truncated; 35/60/90/91 TLS; 52 closed before any
//    response byte; 55 send; 56 receive). The response holds what was
//    parsed before a failure.
//  - A connection is kept (keepAlive on) only under the settings it was
//    made with; changing TLS or proxy settings between requests closes it.
//  - Secrets (extra header lines, proxy authorization, SOCKS5 password,
//    client key) are wiped when the client is destroyed.
#pragma once

#include "ZAltSvcCache.h"
#include "ZBytes.h"
#include "ZCookieJar.h"
#include "ZHstsStore.h"
#include "ZHttpResponse.h"
#include "ZNetDeadline.h"
#include "ZNetResultCode.h"
#include "ZString.h"

#include <cstdint>

class ZEventLoop;
class ZTcpStream;
class ZTlsConnection;
class ZTlsTicketCache;
class ZHttp2Session;
struct ZTlsPrivateKey;
struct ZHttpPool;
struct ZHttp2Event;
struct ZHttp2Queue;
struct ZHttp2Request;
struct ZHttp2Shared;
struct ZHttp2Waiter;
struct ZHttpExchange;
struct ZHttpUrl;

class ZHttpClient {
public:
    // Returns false to stop the transfer.
    using HeaderCallback = bool (*)(const ZHttpResponse* response, void* user);
    using BodyCallback = bool (*)(const uint8_t* data, int32_t length, void* user);
    // Body bytes for an upload: a count, 0 at the end, negative to fail.
    using UploadCallback = int32_t (*)(uint8_t* buffer, int32_t capacity, void* user);
    using TraceCallback = void (*)(bool head, const uint8_t* data, int32_t length, void* user);
    using ProgressCallback = void (*)(int64_t done, int64_t total, void* user);
    // Monotonic milliseconds for the pool's idle ages; a seam for tests.
    using ClockFn = int64_t (*)();

    static constexpr int32_t kMaxAnchors = 8;

    explicit ZHttpClient(ZEventLoop* loop);
    ~ZHttpClient();
    ZHttpClient(const ZHttpClient&) = delete;
    ZHttpClient& operator=(const ZHttpClient&) = delete;

    // --- Requests (inside a coroutine on the loop). The time-out (ms, 0
    // for none) bounds the request as a whole: connect, send, head and body
    // of every hop share one deadline, and a failure by it leaves 28.

    bool Get(const char* url, ZHttpResponse* response, int32_t timeoutMs);
    // Follows up to maxRedirects 301/302/303/307/308 hops. With an upload
    // callback, uploadSize tells how many bytes it gives (-1: sent chunked).
    bool Perform(const char* method, const char* url, const uint8_t* body, int32_t length,
                 UploadCallback upload, void* uploadUser, int64_t uploadSize,
                 const char* contentType, ZHttpResponse* response, int32_t timeoutMs);
    // One POST exchange, never redirected; an http URL of an HSTS host goes
    // over https; with httpsOnly an http URL fails with last error 1.
    bool Post(const char* url, const uint8_t* body, int32_t length, const char* contentType,
              ZHttpResponse* response, int32_t timeoutMs);

    // --- Options

    // Ignored for null, empty, or a control byte other than TAB.
    void SetUserAgent(const char* text);
    // Appends one header line (CRLF added); false for null, empty or a
    // control byte other than TAB.
    bool AddHeader(const char* line);
    // Client certificate: DER certificates concatenated in any order, and
    // the private key of one of them, presented when a server asks. False,
    // with nothing set, for an empty chain, a key of type none or a chain
    // without the key's certificate. The client keeps its own copy of the
    // key and wipes it on clear; setting or clearing closes every
    // connection and drops the client's own resumption tickets.
    bool SetClientCertificate(const ZBytes& chain, const ZTlsPrivateKey& key);
    void ClearClientCertificate();
    // Up to 8 anchors (PEM or DER) trusted besides the system store.
    bool AddTrustAnchor(const ZBytes& anchor);
    void SetCipherSuites(const uint16_t* ids, int32_t count);

    // --- Connections

    void ClosePool();
    // The current TLS connection (and its HTTP/2 session).
    void CloseConnection();
    // The current plain connection, then CloseConnection.
    void ClosePlain();
    bool IsHstsHost(const char* host);
    int32_t LastError() const { return m_lastError; }
    // Connections parked in the pool (tests and diagnostics).
    int32_t PooledCount() const;
    bool HasCurrentTls() const { return m_tls != nullptr; }

    // --- Public options (write between requests)

    bool keepAlive = false;
    bool decodeContent = false;
    int32_t maxRedirects = 5;
    ZString userAgent;
    ZString extraHeaders; // whole lines ending in CRLF
    bool cookiesEnabled = false;
    ZCookieJar cookies;
    ZString httpProxyHost;
    uint16_t httpProxyPort = 0;
    ZString proxyAuthorization; // sent only in CONNECT requests
    ZString socks5Host;
    uint16_t socks5Port = 0;
    ZString socks5User;
    ZString socks5Password;
    ZString socks4Host;
    uint16_t socks4Port = 0;
    ZString socks4UserId;
    bool socks4RemoteResolve = true;
    // Lines of host TAB port TAB address TAB port (port 0 matches any).
    ZString resolveOverrides;
    int32_t connectTimeoutMs = 0; // 0: half the request time-out
    int64_t maxBodyBytes = 0;     // 0: unlimited
    int32_t headerLimit = 65536;
    bool proxyOverTls = false;
    bool proxyInsecure = false;
    int32_t http2Mode = 0; // 0 off, 1 offer h2, 2 always
    HeaderCallback headerCallback = nullptr;
    BodyCallback bodyCallback = nullptr;
    void* callbackUser = nullptr;
    bool tcpNoDelay = false;
    TraceCallback traceCallback = nullptr;
    void* traceUser = nullptr;
    bool insecure = false;
    bool verifyStatus = false;
    ZString pinnedPublicKeys;
    ZHstsStore hsts;
    bool altSvcEnabled = false;
    ZTlsTicketCache* externalTicketCache = nullptr;
    bool ticketsEnabled = true;
    bool hstsPreloadEnabled = true;
    uint64_t requestsMade = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    ZString bindAddress;
    uint16_t bindPort = 0;
    int64_t downloadRateLimit = 0; // bytes per second, 0 none
    int64_t uploadRateLimit = 0;
    bool offerHybridShare = true;
    bool expectContinue = false;
    int32_t continueWaitMs = 1000;
    ProgressCallback progressCallback = nullptr;
    void* progressUser = nullptr;
    int32_t addressFamily = 0; // 0 any, 4, 6
    bool http2FollowsKeepAlive = false;
    bool keepCredentialsAcrossOrigins = false;
    bool httpsOnly = false;
    ClockFn clock = nullptr; // pool ages; null: the monotonic clock
    int32_t poolLimit = 6;
    int32_t poolIdleMs = 90000;

    // --- Building blocks of a request (public for the exchange routines
    // and their tests; owners call Get, Perform or Post)

    bool ExchangePlainWithRetry(const char* method, const char* url, const uint8_t* body,
                                int32_t length, UploadCallback upload, void* uploadUser,
                                const char* contentType, ZHttpResponse* response,
                                int32_t timeoutMs);
    bool ExchangePlain(const char* method, const char* url, const uint8_t* body, int32_t length,
                       UploadCallback upload, void* uploadUser, const char* contentType,
                       ZHttpResponse* response, int32_t timeoutMs);
    bool ExchangeTls(const char* method, const char* url, const uint8_t* body, int32_t length,
                     UploadCallback upload, void* uploadUser, const char* contentType,
                     ZHttpResponse* response, int32_t timeoutMs);
    bool ExchangeViaTlsProxy(const char* method, const char* url, const uint8_t* body,
                             int32_t length, const char* contentType, ZHttpResponse* response,
                             int32_t timeoutMs);
    // Refuses a hop from https to http; drops Authorization, Cookie and
    // Proxy-Authorization lines across origins (unless kept by option).
    bool CheckRedirect(const char* fromUrl, const char* toUrl);
    bool LookupResolveOverride(const char* host, uint16_t port, ZString* address,
                               uint16_t* outPort) const;
    bool LookupAltSvc(const char* host, uint16_t port, ZString* altHost, uint16_t* altPort);
    ZTlsTicketCache* TicketCache();
    void DecodeBody(ZHttpResponse* response);
    int64_t NowMs() const;
    int64_t PoolNowMs() const;
    ZEventLoop* Loop() const { return m_loop; }

private:
    friend struct ZHttpExchange;

    bool EnsurePool();
    void ForgetIdentity();
    void ParkPlain();
    void ParkTls();
    bool TakePlain(const char* host, uint16_t port);
    bool TakeTls(const char* host, uint16_t port);
    void ForgetOrigin(const char* host, uint16_t port);
    // Parks a current connection of another origin and takes a pooled one
    // of this origin when there is none.
    void SwitchPlain(const ZString& host, uint16_t port);
    void SwitchTls(const ZString& host, uint16_t port);
    // The settings a connection was made under (route, trust, pins, suites).
    ZString ConnectionSettings(bool tls) const;
    bool ConnectPlain(const ZHttpUrl& url, ZTcpStream** out, ZHttpResponse* response,
                      uint32_t timeoutMs);
    bool ConnectTls(const ZHttpUrl& url, ZTlsConnection** out, ZHttpResponse* response,
                    uint32_t timeoutMs);
    ZTlsConnection* NewTlsConnection(bool forProxy);
    bool ExchangeTlsOnce(const char* method, const char* url, const uint8_t* body, int32_t length,
                         UploadCallback upload, void* uploadUser, const char* contentType,
                         ZHttpResponse* response, int32_t timeoutMs);
    void ResetAttempt();
    // The start of every exchange: the last error reset, the request
    // counted, leftover bytes dropped; false for a request not to be sent.
    bool BeginExchange(const char* method, const char* contentType);
    // The connect time-out of the plain and TLS-proxy exchanges: the
    // option, else half the request's time-out, within what is left of the
    // deadline. False, with last error 28, once it has passed.
    bool ConnectTimeout(int32_t totalMs, const ZNetDeadline& deadline, uint32_t* connectMs);
    // After a failed attempt on a reused connection that received nothing:
    // drops the origin's pooled connections and the current one and holds
    // the pool back, so the one retry runs on a new connection. False when
    // no retry applies.
    bool PrepareRetry(bool tls, const char* url, bool upload, ZHttpResponse* response);
    using ExchangeFn = bool (ZHttpClient::*)(const char*, const char*, const uint8_t*, int32_t,
                                             UploadCallback, void*, const char*, ZHttpResponse*,
                                             int32_t);
    // Runs the exchange, and once more on a new connection when
    // PrepareRetry allows.
    bool WithOneRetry(ExchangeFn exchange, bool tls, const char* method, const char* url,
                      const uint8_t* body, int32_t length, UploadCallback upload, void* uploadUser,
                      const char* contentType, ZHttpResponse* response, int32_t timeoutMs);
    bool UsesForwardProxy() const;
    // A TLS connect's outcome: its times in the response, or its code in the
    // last error (60 also as the certificate error) and tls freed.
    bool FinishTlsConnect(ZTlsConnection* tls, bool ok, int64_t startMs, ZHttpResponse* response);
    bool RunExchange(int32_t kind, ZTcpStream* tcp, ZTlsConnection* tls, const char* method,
                     const ZHttpUrl& url, const char* target, const uint8_t* body, int32_t length,
                     UploadCallback upload, void* uploadUser, const char* contentType,
                     ZHttpResponse* response, const ZNetDeadline& deadline, bool* keep);
    void RecordAfterResponse(const ZHttpUrl& url, bool tls, bool secureCookies,
                             ZHttpResponse* response);
    // --- HTTP/2: one request as a stream of the connection's session;
    // coroutines with requests on one connection take turns reading it.
    bool Http2Request(ZTlsConnection* tls, const char* method, const ZHttpUrl& url,
                      const uint8_t* body, int32_t length, const char* contentType,
                      ZHttpResponse* response, const ZNetDeadline& deadline);
    bool Http2Drive(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                    ZHttp2Request** requests, int32_t count, const ZNetDeadline& deadline);
    // Reads for every request of the queue until this call's are done or
    // the connection fails.
    void Http2ReadAsDriver(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                           const ZHttp2Waiter* waiter, const ZNetDeadline& deadline);
    // Writes what the session has to send, by the deadline of the request
    // that writes (a server that stops reading closes the connection): 0,
    // or the result code of the failure (28 for that time-out).
    int32_t Http2Pump(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                      const ZNetDeadline& deadline);
    void Http2SendPending(ZHttp2Session* session, ZHttp2Queue* queue);
    bool Http2OpenStream(ZHttp2Session* session, ZHttp2Queue* queue, ZHttp2Request* request);
    void Http2Dispatch(ZHttp2Session* session, ZHttp2Queue* queue, const ZHttp2Event& event);
    void Http2OnHeaders(ZHttp2Session* session, ZHttp2Queue* queue, ZHttp2Request* request,
                        const ZHttp2Event& event);
    void Http2OnData(ZHttp2Session* session, ZHttp2Queue* queue, ZHttp2Request* request,
                     const ZHttp2Event& event);
    void Http2OnGoAway(ZHttp2Queue* queue, const ZHttp2Event& event);
    void Http2Finish(ZHttp2Queue* queue, ZHttp2Request* request, bool ok, int32_t errorCode);
    void Http2FailAll(ZHttp2Queue* queue, int32_t errorCode);
    // Sends GOAWAY, fails every queued request, writes what it can.
    void Http2Abandon(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                      int32_t goAwayCode, int32_t failCode, const ZNetDeadline& deadline);
    // Takes this call's unfinished requests out (their streams reset).
    void Http2Withdraw(ZHttp2Session* session, ZHttp2Queue* queue, const ZHttp2Waiter* waiter,
                       int32_t code);
    // The shared state, made on first use; null when out of memory.
    ZHttp2Shared* Http2Shared();
    // Another coroutine connects, reads or has requests on the current
    // connection, which must then stay as it is.
    bool Http2Busy() const;
    // Waits while another coroutine connects to this origin; false when
    // cancelled or the deadline passed.
    bool Http2AwaitConnect(const ZHttpUrl& url, const ZNetDeadline& deadline);
    void Http2EndConnect();
    // Makes a new TLS connection the current one with a started session.
    bool Http2AdoptCurrent(ZTlsConnection* tls, const ZHttpUrl& url, const ZString& settings);
    // After an HTTP/2 request on the current connection: kept or closed.
    void Http2AfterCurrent(bool ok, bool h2ok);
    bool ExchangeTlsNew(const ZHttpUrl& url, const char* method, const uint8_t* body,
                        int32_t length, UploadCallback upload, void* uploadUser,
                        const char* contentType, ZHttpResponse* response,
                        const ZNetDeadline& deadline, bool keep, bool h2ok,
                        const ZString& settings);
    bool ExchangeTls11(ZTlsConnection* tls, const ZHttpUrl& url, const char* method,
                       const uint8_t* body, int32_t length, UploadCallback upload, void* uploadUser,
                       const char* contentType, ZHttpResponse* response,
                       const ZNetDeadline& deadline, bool keep, const ZString& settings);
    void SetErrorOnce(int32_t code);
    bool RequestLoop(const char* method, const char* url, const uint8_t* body, int32_t length,
                     UploadCallback upload, void* uploadUser, int64_t uploadSize,
                     const char* contentType, ZHttpResponse* response, int32_t timeoutMs);
    bool RunHop(const char* method, const ZString& url, const uint8_t* body, int32_t length,
                UploadCallback upload, void* uploadUser, int64_t uploadSize,
                const char* contentType, ZHttpResponse* response, int32_t timeoutMs);

    ZEventLoop* m_loop;
    int32_t m_lastError = 0;
    // Current connections and the settings they were made under.
    ZTlsConnection* m_tls = nullptr;
    ZString m_tlsHost;
    uint16_t m_tlsPort = 0;
    ZString m_tlsSettings;
    ZHttp2Session* m_http2 = nullptr;
    ZHttp2Shared* m_h2 = nullptr;
    // The last HTTP/2 request was refused unseen by a graceful GOAWAY.
    bool m_http2Unseen = false;
    ZTcpStream* m_plain = nullptr;
    ZString m_plainHost;
    uint16_t m_plainPort = 0;
    ZString m_plainSettings;
    ZHttpPool* m_pool = nullptr;
    ZAltSvcCache* m_altSvc = nullptr;
    ZTlsTicketCache* m_tickets = nullptr;
    // Client certificate and trust.
    bool m_clientCertificateSet = false;
    ZBytes m_clientChain; // ordered: the key's certificate first
    ZTlsPrivateKey* m_clientKey = nullptr;
    ZBytes m_anchors[kMaxAnchors];
    int32_t m_anchorCount = 0;
    uint16_t m_suites[3] = {};
    int32_t m_suiteCount = 0;
    // Per exchange.
    int64_t m_uploadSize = -1;
    ZBytes m_leftover;
    bool m_reused = false;
    bool m_bytesReceived = false;
    int64_t m_firstByteMs = 0;
};
