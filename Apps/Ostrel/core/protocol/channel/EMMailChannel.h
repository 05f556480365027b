// EMMailChannel: a job's connection to one mail server, used inside the
// job's coroutine. It connects with implicit TLS or plain (each directly or
// through the account's proxy), upgrades a plain connection after STARTTLS,
// writes whole commands and reads until a client engine (IMAP, POP3, SMTP)
// has one complete reply. Every step goes to the job's transcript: "C: "
// client lines, "S: " server lines, "P: " proxy and TLS steps, secrets
// masked (EMProtocolText.h).
//
// Failures of a connect or an upgrade close the channel, keep the network
// result code (for ShouldRetryTls12) and put the user text
// (EMProtocol::FormatNetworkError) in *error. Every wait is a cancellation
// point of the job's token: a cancelled job ends with code 7 and the text
// "网络任务已取消".
//
// Used by the IMAP opening (EMImapOpen.h) and by the POP3 and SMTP jobs;
// reads and writes go through the TLS connection when there is one, else
// through the plain stream.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

class ZEventLoop;
class ZTcpStream;
class ZTlsConnection;
class ZIMAPClient;
class ZPOP3Client;
struct EMAccount;

class EMMailChannel {
public:
    static constexpr uint32_t kDirectTimeoutMs = 7000;
    static constexpr uint32_t kProxyTimeoutMs = 9000;
    static constexpr uint32_t kProxyReplyTimeoutMs = 8000;
    static constexpr uint32_t kUpgradeTimeoutMs = 10000; // STARTTLS and STLS handshakes
    static constexpr int32_t kMailReadSize = 16384;      // IMAP and POP3 reads
    static constexpr int32_t kSmtpReadSize = 4096;
    static constexpr int32_t kSmtpMaxReads = 63;
    static constexpr int32_t kSmtpMaxLines = 32;
    static constexpr int32_t kReaderFailed = 6; // a reader's "connection failed"
    static constexpr int32_t kWriteBlock = 64 * 1024;

    explicit EMMailChannel(ZEventLoop* loop);
    ~EMMailChannel(); // Close
    EMMailChannel(const EMMailChannel&) = delete;
    EMMailChannel& operator=(const EMMailChannel&) = delete;

    // Implicit TLS to host:port, through the account's proxy when it has a
    // proxy host. Certificates are checked against the system store unless
    // the account allows untrusted ones (a valid handshake signature is
    // still required). Host and proxy host must pass
    // EMProtocol::CheckServerHost.
    bool ConnectTls(const EMAccount& account, const char* host, uint16_t port, ZString& transcript,
                    ZString* error);
    // A plain connection (for STARTTLS or a plain account), directly or
    // through SOCKS5, SOCKS4a or an HTTP CONNECT tunnel.
    bool ConnectPlain(const EMAccount& account, const char* host, uint16_t port,
                      ZString& transcript, ZString* error);
    // Upgrades the plain connection after the server's positive answer to
    // STARTTLS or STLS. engineHeld is what the client engine still buffers
    // (its BufferedLength); the caller wipes those bytes (DiscardBuffered).
    // Bytes the engine or the stream hold at this point were sent before
    // the protection and may be an attacker's: the upgrade then fails with
    // result code 0 and is not to be retried. Otherwise the stream goes to a
    // TLS connection (TLS 1.2 only when asked) for host. Callers retry a
    // failure once with tls12Only unless ShouldRetryTls12() is false.
    bool StartTls(const EMAccount& account, const char* host, uint16_t port, uint32_t timeoutMs,
                  bool tls12Only, uint32_t engineHeld, ZString* error);
    // A failed upgrade that a TLS 1.2 attempt on a new connection may fix:
    // not a certificate, pin or status rejection (60, 90, 91) and not
    // refused bytes (0).
    bool ShouldRetryTls12() const;

    // All bytes out through the active transport, each block of
    // kWriteBlock bytes within timeoutMs (a server that stops reading
    // cannot hold the job, a slow link that still moves is not cut); false
    // as soon as a write fails, a block's time-out passes (the transport is
    // then cut: LastWriteResult() -2) or when there is none.
    bool WriteAll(const uint8_t* bytes, int32_t length, uint32_t timeoutMs);
    bool WriteAll(const ZBytes& bytes, uint32_t timeoutMs) {
        return WriteAll(bytes.Data(), bytes.Size(), timeoutMs);
    }

    // Feeds the engine until it reports a result of 2 or more (a reply it
    // already holds is returned without reading), reading up to 16384 bytes
    // at a time with the timeout each, logged as "S: " lines when log is on.
    // 6 when there is no transport, the stream ends or a read fails.
    int32_t ReadImapReply(ZIMAPClient& engine, ZString& transcript, uint32_t timeoutMs, bool log);
    int32_t ReadPop3Reply(ZPOP3Client& engine, ZString& transcript, uint32_t timeoutMs, bool log);
    // One complete SMTP reply out of pending (kept between calls: bytes
    // after the reply stay there), reading 4096 bytes at a time (always
    // logged) when it needs more; false after 63 reads without a reply or
    // when a read fails. *status is the text of the reply's last line;
    // lines (may be null; kSmtpMaxLines slots) get every line's text and
    // *lineCount (may be null) their number, up to kSmtpMaxLines.
    bool ReadSmtpReply(ZBytes& pending, uint16_t* code, ZString* status, ZString& transcript,
                       uint32_t timeoutMs, ZString* lines = nullptr, int32_t* lineCount = nullptr);

    // While many answers are under way: a read wakes once `bytes` have come
    // over the wire, or after holdMs (ZTcpStream::SetReadLowWater). 1 wakes
    // for every byte, as a new channel does.
    void SetReadLowWater(int32_t bytes, uint32_t holdMs);

    // Closes TLS (with close_notify) and the stream; harmless to repeat.
    void Close();

    // The result of the last read: bytes, 0 at the end of the stream, -2
    // for a time-out, another negative value for a failure.
    int32_t LastReadResult() const { return m_lastRead; }
    // The result of the last failed write: -2 for its time-out, else -1.
    int32_t LastWriteResult() const { return m_lastWrite; }
    bool IsOpen() const { return m_tls || m_stream; }
    bool IsTls() const { return m_tls != nullptr; }
    ZEventLoop* Loop() const { return m_loop; }

private:
    friend struct EMMailChannelReader;

    bool ConnectTlsRoute(const EMAccount& account, const char* host, uint16_t port,
                         ZString& transcript);
    bool ConnectPlainRoute(const EMAccount& account, const char* host, uint16_t port,
                           ZString& transcript);
    bool HttpTunnel(const EMAccount& account, const char* host, uint16_t port, uint16_t proxyPort);
    bool Fail(int32_t code, const char* host, uint16_t port, ZString* error);
    int32_t ReadSome(uint8_t* buffer, int32_t length, uint32_t timeoutMs);
    bool WriteBlock(const uint8_t* bytes, int32_t length, uint32_t timeoutMs);

    ZEventLoop* m_loop;
    ZTcpStream* m_stream = nullptr;
    ZTlsConnection* m_tls = nullptr;
    int32_t m_lastCode = 0;
    int32_t m_lastRead = 0;
    int32_t m_lastWrite = 0;
};

namespace EMProtocol {

// For demo accounts, which never open a socket: the proxy lines the
// account's proxy settings would have produced for host:port (an empty host
// shows the demo placeholder host).
void AppendSimulatedProxyTranscript(const EMAccount& account, const char* host, uint16_t port,
                                    ZString& transcript);

// The proxy port of the account: its own, or 7890 for an HTTP proxy and
// 1080 for SOCKS when it is 0.
uint16_t ProxyPort(const EMAccount& account);

// The upgrade after the server's positive answer to STARTTLS or STLS, on
// attempt 0 (normal handshake) or 1 (TLS 1.2 only), with what the engine
// still held (the caller wipes it). Success logs "P: [label] Upgraded to
// TLS 1.x"; on failure *retry says whether attempt 1 on a new connection
// may follow.
bool UpgradeAttempt(EMMailChannel& channel, const EMAccount& account, const char* host,
                    uint16_t port, int32_t attempt, uint32_t engineHeld, const char* label,
                    ZString& transcript, ZString* error, bool* retry);

} // namespace EMProtocol
