// ZTlsConnection: the TLS client connection over an owned ZTcpStream.
//
// One object holds one connection and is used by one coroutine on the
// thread of its ZEventLoop; every wait inside it is a wait of the stream, so
// the coroutine's cancellation token and the stream's time-outs end it.
// Lifecycle: created (unconnected) -> connected (a handshake completed) ->
// closed (Close, a close_notify or a fatal alert) -> destroyed. A closed
// object refuses every further operation.
//
// Secrets (private keys, traffic secrets, keys, IVs, the plaintext of the
// last record) are wiped whenever they are dropped: on Close, after a failed
// handshake (ResetHandshake) and in the destructor.
#pragma once

#include "ZBytes.h"
#include "ZNetDeadline.h"
#include "ZString.h"
#include "ZTls13.h"
#include "ZTlsPrivateKey.h"
#include "ZTrustStore.h"

#include <cstdint>

class ZEventLoop;
class ZTcpStream;
class ZTlsTicketCache;
struct ZTlsFlightMessage;
struct ZTlsConnectionSeam;
struct ZTlsClientChain;
struct ZTls12Handshake;

// The record keys of a TLS 1.2 session.
struct ZTls12Keys {
    uint8_t clientKey[32];
    uint8_t serverKey[32];
    uint8_t clientSalt[4];
    uint8_t serverSalt[4];
    int32_t keyLength; // 16 until negotiated, then 16 or 32
    uint64_t clientSequence;
    uint64_t serverSequence;
};

class ZTlsConnection {
public:
    using ProgressCallback = void (*)(int32_t step, const char* text, void* user);

    static constexpr int32_t kMaxAlpn = 4;
    static constexpr int32_t kMaxSuites = 3;
    static constexpr int32_t kMaxRecordContent = 16384;
    static constexpr int32_t kMaxPostHandshake = 1 << 20;
    static constexpr int32_t kInputChunk = 2048;

    // Unconnected; suites 0x1301, 0x1302, 0x1303; the system trust store and
    // the hybrid share on; OCSP result -1. A connect needs the loop.
    explicit ZTlsConnection(ZEventLoop* loop);
    // Close, then wipes every secret again and releases every buffer.
    ~ZTlsConnection();
    ZTlsConnection(const ZTlsConnection&) = delete;
    ZTlsConnection& operator=(const ZTlsConnection&) = delete;

    // --- Options, set before a connect

    // Offers the non-null names among the first min(count, 4), in order;
    // clears the negotiated name.
    void SetAlpn(const char* const* names, int32_t count);
    // The name the server selected; "" when none.
    const char* NegotiatedAlpn() const { return m_negotiatedAlpn.CStr(); }
    // Keeps, in order, each id of 0x1301..0x1303 not kept before, up to three.
    // False (the old list kept) for a null list, count <= 0 or no usable id.
    bool SetCipherSuites(const uint16_t* ids, int32_t count);
    void SetInsecure(bool insecure) { m_insecure = insecure ? 1 : 0; }
    void SetUseSystemTrustStore(bool use) { m_useSystemTrustStore = use ? 1 : 0; }
    // Base64 SHA-256 digests of acceptable SubjectPublicKeyInfos joined by
    // ";"; null means none.
    void SetPinnedPublicKeys(const char* text);
    // A PEM bundle ("-----BEGIN" within its first 256 bytes), a DER
    // certificate whose key (with its name constraints) the trust store
    // takes, or a DER certificate with an Ed25519 key (kept as a root key).
    // False when nothing was added. Chains are checked against the trust
    // store as against the system's: with path building and its policy.
    bool AddTrustAnchor(const uint8_t* data, int32_t length);
    // The client certificate chain (concatenated DER) and its private key,
    // sent when a server asks. The chain is put in order (the key's
    // certificate first, then its issuers); false, nothing changed, for
    // empty data, a key of type none or a chain without the key's
    // certificate.
    bool SetClientCertificate(const uint8_t* chain, int32_t length, const ZTlsPrivateKey& key);

    // --- Connecting (inside a coroutine on the loop). The time-out (ms, 0
    // for none) bounds the whole operation: name lookup, TCP connect, proxy
    // steps, handshake and the TLS 1.2 retry share one deadline.

    // Connects to host:port and runs the handshake for `host` (also the peer
    // name that keys tickets).
    bool Connect(const char* host, uint16_t port, uint32_t timeoutMs);
    // Connects to address:port and runs the handshake for `serverName`; a
    // TLS 1.3 attempt that fails before its ServerHello was accepted is
    // retried once with TLS 1.2 on a new TCP connection, but not after a
    // certificate verdict, with verifyStatus on, when the server's first
    // bytes were no TLS record (35 at once) or when the deadline passed
    // (28). On failure no stream is left and ResultState says why: the TCP
    // connect's code (6, 7, 28, 45), 28 when the deadline passed in the
    // handshake, 35 for the handshake, 60/90/91 from the certificate checks
    // (91 also for any other failure while verifyStatus is on). DnsTimeMs,
    // ConnectTimeMs and HandshakeTimeMs are measured.
    bool ConnectWithServerName(const char* address, uint16_t port, const char* serverName,
                               uint32_t timeoutMs);
    // Through a proxy, then the TLS 1.3 handshake for `host` (also the peer
    // name), with no TLS 1.2 retry. On failure no stream is left and
    // ResultState says why: the proxy connect's or exchange's code (6, 7, 28,
    // 45; never 0), 28 when the deadline passed in the handshake, 35 for the
    // handshake, 60/90/91 from the certificate checks. A null host or proxy host, or an object that
    // is connected, holds a stream or is closed, is refused with nothing changed.
    //
    // An HTTP CONNECT tunnel; `authorization` is the whole
    // Proxy-Authorization value (e.g. "Basic ..."), null or empty for none.
    // A host with a byte at or below 0x20 or DEL, or an authorization with
    // a control byte other than tab, is refused before any connection.
    bool ConnectViaHttpProxy(const char* host, uint16_t port, const char* proxyHost,
                             uint16_t proxyPort, uint32_t timeoutMs, const char* authorization);
    // SOCKS4, or SOCKS4a when the proxy is to resolve the host.
    bool ConnectViaSocks4(const char* host, uint16_t port, const char* proxyHost,
                          uint16_t proxyPort, const char* userId, bool remoteResolve,
                          uint32_t timeoutMs);
    // SOCKS5, with a username/password login when one is given.
    bool ConnectViaSocks5(const char* host, uint16_t port, const char* proxyHost,
                          uint16_t proxyPort, const char* user, const char* password,
                          uint32_t timeoutMs);
    // Takes over a connected plain stream (after a STARTTLS command) and runs
    // the TLS 1.3 handshake, or the TLS 1.2 one when asked, for `serverName`,
    // which the certificate must match; never the other version. On failure
    // the stream is closed and freed and ResultState says why (28 for the
    // time-out, 35, or 60/90/91 from the certificate checks).
    bool StartTls(ZTcpStream* stream, const char* serverName, uint32_t timeoutMs, bool useTls12);

    // --- Data transfer, while connected and not closed

    // Suspends until application data is there, at most timeoutMs for the
    // whole call (0: no limit): the bytes delivered (> 0),
    // 0 once after the server's close_notify, -1 (refused call, end of
    // stream, bad record, failed decryption, exhausted sequence number),
    // kZNetErrTlsProtocol (-51: fatal alert, unexpected handshake message,
    // post-handshake data above 1 MiB) or the stream's own failure (time-out,
    // cancellation).
    int32_t Read(void* buffer, int32_t length, uint32_t timeoutMs);
    // Sends all bytes in records of at most 16384 bytes: length, or the bytes
    // sent before a record failed, or -1 when none was sent. With a
    // time-out (ms for the whole call, 0 for none) a server that stops
    // reading cannot hold the writer: once it passes the stream is closed
    // (part of a record may have gone out, so the connection can carry
    // nothing more) and the result is -2, however much was sent.
    int32_t Write(const void* data, int32_t length, uint32_t timeoutMs = 0);
    // One application record of 1..16384 bytes: its length or -1 (-2 when
    // the stream's write time-out, ms or 0 for none, passed).
    int32_t WriteRecord(const uint8_t* chunk, int32_t length, uint32_t timeoutMs = 0);
    // One unprotected record (TLS 1.2 handshake): header `type`, 03 03, the
    // length, then the body (0..0x4800 bytes; empty writes the header only).
    bool WritePlainRecord(uint8_t type, const uint8_t* body, int32_t length);
    // Queues a close_notify when connected (not waited for), closes and frees
    // the stream and wipes the secrets. Harmless to repeat.
    void Close();

    // --- Steps shared with the handshake

    // Reads from the stream until `wanted` bytes are in the input buffer,
    // each read asking for what is missing (at least 2048 bytes), within the
    // deadline; false with the stream's
    // result (0 at end of stream, or its negative error; -2 also once the
    // deadline has passed) in *streamResult.
    bool FillInput(int32_t wanted, const ZNetDeadline& deadline, int32_t* streamResult);
    // Seals one record by the negotiated suite (0x1303 ChaCha20-Poly1305,
    // 0x1302 AES-256-GCM, else AES-128-GCM); false for an exhausted sequence
    // number. `out` needs length + 22 bytes.
    bool Seal13(const uint8_t* key, const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength) const;
    // A KeyUpdate body from the server: new server keys, and when asked, our
    // own KeyUpdate under the current keys before ours change too.
    bool HandleKeyUpdate(const uint8_t* body, int32_t length);
    // A NewSessionTicket (with its header) after the handshake; kept only by
    // a connection with a ticket cache, otherwise read and dropped.
    void HandleNewSessionTicket(const uint8_t* message, int32_t length);
    // After a failed handshake: wipes every secret and key, empties the
    // buffers, zeroes the sequence numbers and clears the PSK and ticket state.
    void ResetHandshake();

    // --- State

    bool IsConnected() const { return m_connected != 0; }
    bool IsClosed() const { return m_closed != 0; }
    // TCP no-delay on the connection's stream; false without one.
    bool SetNoDelay(bool on);
    // ZTcpStream::SetReadLowWater on the stream; bytes as they come over the
    // wire, records and all.
    void SetReadLowWater(int32_t bytes, uint32_t holdMs);
    int32_t ResultState() const { return m_resultState; }
    bool UsesTls12() const { return m_tls12InUse != 0; }
    uint16_t NegotiatedSuite() const { return m_suite; }
    int32_t OcspResult() const { return m_ocspResult; }
    int32_t DnsTimeMs() const { return m_dnsMs; }
    int32_t ConnectTimeMs() const { return m_connectMs; }
    int32_t HandshakeTimeMs() const { return m_handshakeMs; }

    // --- Set directly by users

    ProgressCallback progressCallback = nullptr;
    void* progressUser = nullptr;
    uint8_t offerHybridShare = 1;
    ZTlsTicketCache* ticketCache = nullptr; // not owned; null: no resumption
    uint8_t verifyStatus = 0;               // require a good stapled OCSP status
    ZString bindAddress;
    uint16_t bindPort = 0;

private:
    friend struct ZTlsConnectionSeam;

    // Reading (ZTlsConnectionRead.cpp).
    enum { kNextRecord = 1 };
    int32_t ReadRecord13(const ZNetDeadline& deadline);
    int32_t TakeAlert(const uint8_t* content, int32_t length);
    int32_t TakePostHandshake(const uint8_t* content, int32_t length);
    int32_t Deliver(void* buffer, int32_t length);
    bool ReservePlaintext(int32_t length);
    void ConsumeInput(int32_t count);
    // Writing and closing.
    int32_t AbandonWrite();
    bool AdvanceTrafficSecret(uint8_t* secret, uint8_t* key, uint8_t* iv) const;
    bool SendKeyUpdate();
    // TLS 1.3 handshake steps (handshake/).
    bool Handshake13(const char* serverName, const ZNetDeadline& deadline);
    void Progress(int32_t step, const char* text);
    bool Failed(const char* text);
    void FailConnect();
    // Proxy connects (ZTlsProxyConnect.cpp, ZTlsHttpProxyConnect.cpp).
    bool BeginProxyConnect(const char* host, uint16_t port, const char* proxyHost,
                           bool argumentsOk);
    bool DropProxyStream(int32_t state);
    bool ProxiedHandshake(const char* host, const ZNetDeadline& deadline);
    int32_t OpenHttpTunnel(const char* host, uint16_t port, const ZNetDeadline& deadline,
                           const char* authorization);
    int32_t TakeTunnelBytes(const uint8_t* data, int32_t length);
    bool GenerateKeys13();
    int32_t WriteHelloExtensions(uint8_t* extra) const;
    int32_t OfferTicket(uint8_t* at, int32_t room, int32_t* binderAt);
    bool MakeHybridShare(uint8_t share[1216]);
    // The ClientHello record (kept as m_clientHello without its header).
    bool BuildClientHello13(const char* serverName, ZBytes* record);
    bool SendClientHello13(const char* serverName);
    // The system's random bytes, or a fixed sequence a test or fuzz target set.
    bool DrawRandom(uint8_t* out, int32_t length);
    // Until the first record header is in: false with state 35 when the
    // server's first bytes cannot begin a TLS record, 28 when nothing came
    // before the deadline (an end of stream leaves the state alone).
    bool AwaitServerAnswer(const ZNetDeadline& deadline);
    // One plaintext record of the handshake into the input buffer; a
    // time-out sets state 28.
    bool ReadPlainRecord(const ZNetDeadline& deadline, uint8_t* type, int32_t* length);
    bool ReceiveServerHello13(const ZNetDeadline& deadline);
    bool AcceptServerHello(const uint8_t* message, int32_t length);
    // HelloRetryRequest (ZTlsHelloRetry.cpp): the second ClientHello is sent
    // and, behind message_hash and the request, kept as m_clientHello.
    bool AnswerHelloRetry(const uint8_t* message, int32_t length);
    bool MakeRetryShare(uint16_t group, uint8_t* share, int32_t* shareLength);
    bool OffersSuite(uint16_t suite) const;
    bool SendHandshakeMessage(const uint8_t* message, int32_t length);
    int32_t TakeFlightRecord(const ZNetDeadline& deadline, ZBytes* flight, int32_t* held);
    bool ReceiveServerFlight13(const ZNetDeadline& deadline);
    bool AcceptServerFlight(const uint8_t* data, int32_t length);
    bool CheckAlpn(const ZTlsFlightMessage& ee);
    bool BuildClientCertificate(const ZBytes* const* before, ZBytes* certificate, ZBytes* verify);
    uint16_t ChooseClientScheme(const uint8_t* schemeBytes, int32_t count,
                                ZTlsClientChain* chain) const;
    bool SendHandshakeRecords(const uint8_t* content, int32_t length);
    bool SendClientFlight13();
    // TLS 1.2 (handshake12/).
    bool Handshake12(const char* serverName, const ZNetDeadline& deadline);
    bool SendHello12(ZTls12Handshake* h, const char* serverName);
    bool ReceiveFlight12(ZTls12Handshake* h, const ZNetDeadline& deadline);
    bool TakeFlightMessage12(ZTls12Handshake* h, const uint8_t* message, int32_t length);
    bool TakeCertificateRequest12(ZTls12Handshake* h, const uint8_t* body, int32_t length);
    bool VerifyServer12(ZTls12Handshake* h, const char* serverName);
    bool DeriveKeys12(ZTls12Handshake* h);
    bool SendClientFlight12(ZTls12Handshake* h);
    bool SendHandshake12(ZTls12Handshake* h, const uint8_t* message, int32_t length);
    bool QueuePlainRecord12(ZTls12Handshake* h, uint8_t type, const uint8_t* body, int32_t length);
    bool FlushRecords12(ZTls12Handshake* h);
    bool ReceiveFinished12(ZTls12Handshake* h, const ZNetDeadline& deadline);
    int32_t ReadRecord12(const ZNetDeadline& deadline);
    int32_t WriteRecord12(const uint8_t* chunk, int32_t length, uint32_t timeoutMs);
    bool OpenStream(const char* address, uint16_t port, const ZNetDeadline& deadline);
    bool RetryWithTls12(const char* address, uint16_t port, const char* serverName,
                        const ZNetDeadline& deadline);
    // Certificate checks (verify/).
    bool CheckPinnedKeys(const uint8_t* leaf, int32_t length) const;
    bool VerifyServerSignature(const uint8_t* leaf, int32_t leafLength);
    // Host, validity and the chain at `now`; *leafIssuer gets the index of
    // the leaf's issuer on the accepted path, or -1.
    bool VerifyTrust(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                     bool overlong, const char* serverName, const char* now, int32_t* leafIssuer);
    int32_t StapledStatus(const uint8_t* leaf, int32_t leafLength, const uint8_t* issuer,
                          int32_t issuerLength, const char* now) const;
    // The certificate checks' clock: now, or the time a test set.
    void Now14(char out[15]) const;
    bool VerifyServer13(const char* serverName);
    // The digest tickets are bound to: trust settings and the server name.
    void ComputeTicketBinding(const char* serverName);
    void SendCloseNotify();
    void WipeSecrets();
    // The ephemeral private keys, the offered PSK and the handshake secrets.
    void WipeHandshakeKeys();
    void ClearBuffers();

    // Connection and options
    ZEventLoop* m_loop;
    ZTcpStream* m_stream = nullptr;
    uint8_t m_connected = 0;
    uint8_t m_serverHelloAccepted = 0;
    int32_t m_resultState = 0;
    uint8_t m_clientCertificateConfigured = 0;
    ZBytes m_clientChain;
    ZTlsPrivateKey m_clientKey;
    ZBytes m_certificateRequest;
    uint8_t m_resumptionMaster[48] = {};
    uint8_t m_resumptionValid = 0;
    uint8_t m_ticketStored = 0;
    uint8_t m_ticketBinding[32] = {};
    ZString m_peerName;
    uint16_t m_peerPort = 0;
    uint8_t m_pskOffered = 0;
    uint8_t m_pskAccepted = 0;
    uint8_t m_offeredPsk[48] = {};
    int32_t m_pskLength = 0;
    int32_t m_ocspResult = -1;
    uint64_t m_clockFileTime = 0; // 0: the real clock
    uint8_t m_fixedRandom = 0;    // set only through the test seam
    uint8_t m_fixedRandomSeed[32] = {};
    uint32_t m_fixedRandomCounter = 0;
    uint8_t m_insecure = 0;
    uint8_t m_useSystemTrustStore = 1;
    ZString m_pinnedKeys;
    uint8_t m_closed = 0;
    uint8_t m_tls12InUse = 0;
    int32_t m_dnsMs = 0;
    int32_t m_connectMs = 0;
    int32_t m_handshakeMs = 0;

    // TLS 1.2 record state
    ZTls12Keys m_tls12 = {};

    // TLS 1.3 key material and transcript
    uint8_t m_x25519Private[32] = {};
    uint8_t m_p256Private[32] = {};
    uint8_t m_retryPrivate[66] = {}; // the scalar of a second ClientHello's share
    uint16_t m_retrySuite = 0;       // the suite a HelloRetryRequest chose; 0 without one
    uint16_t m_retryGroup = 0;       // the group it asked for; 0 when it asked for none
    uint8_t m_mlkemDecapsulationKey[2400] = {};
    uint8_t m_hybridShareGenerated = 0;
    uint8_t m_hybridShareNegotiated = 0;
    uint16_t m_suites[kMaxSuites] = {0x1301, 0x1302, 0x1303};
    int32_t m_suiteCount = kMaxSuites;
    uint8_t m_clientRandom[32] = {};
    uint16_t m_suite = 0;
    int32_t m_hashLength = 32;
    ZBytes m_clientHello;
    ZBytes m_serverHello;
    uint8_t m_handshakeSecret[48] = {};
    ZTls13Epoch m_handshake = {};
    ZBytes m_encryptedExtensions;
    ZBytes m_certificate;
    ZBytes m_certificateVerify;
    ZBytes m_serverFinished;
    ZTls13Epoch m_application = {};

    // Buffers
    ZBytes m_input; // raw bytes from the stream; the first m_inputCount are valid
    int32_t m_inputCount = 0;
    ZBytes m_postHandshake; // an incomplete post-handshake message
    ZBytes m_plaintext;     // the last opened application record
    int32_t m_readPosition = 0;
    int32_t m_available = 0;

    // Trust configuration
    ZBytes m_ed25519Roots; // 32-byte keys; room doubles as it grows
    int32_t m_rootKeyCount = 0;
    ZTrustStore m_trustStore;

    // ALPN
    ZString m_alpn[kMaxAlpn];
    int32_t m_alpnCount = 0;
    ZString m_negotiatedAlpn;
};
