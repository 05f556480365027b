/*
 * Upgrades a mail channel's open TCP stream to TLS in place. StartTls hands the stream to a new
 * ZTlsConnection, so on success m_tls takes over from m_stream. UpgradeAttempt runs it once,
 * choosing the TLS limit from the attempt number, and tells its caller through *retry whether
 * another attempt may follow.
 */
#include "EMAccount.h"
#include "EMJobFrame.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "ZNetResultCode.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

bool EMMailChannel::StartTls(const EMAccount& account, const char* host, uint16_t port,
                             uint32_t timeoutMs, bool tls12Only, uint32_t engineHeld,
                             ZString* error) {
    if (!m_stream || m_tls) return Fail(kZNetResultTlsHandshake, host, port, error);
    // Either count is enough: engineHeld 5 with no unread bytes in the stream still closes the
    // channel.
    if (engineHeld > 0 || m_stream->UnreadBytes() > 0) {
        // Sent before the protection: never read as the server's answer.
        m_lastCode = 0;
        Close();
        if (error) error->AssignCString(kEMTextStartTlsInjected);
        return false;
    }
    ZTlsConnection* tls = new ZTlsConnection(m_loop);
    tls->SetUseSystemTrustStore(true);
    tls->SetInsecure(account.allowInsecureTls);
    ZTcpStream* stream = m_stream;
    m_stream = nullptr; // the TLS connection owns it now, and frees it on failure
    if (tls->StartTls(stream, host, timeoutMs, tls12Only)) {
        m_tls = tls;
        return true;
    }
    // The code is read before tls is deleted; a state of 0 would look like success, so the
    // handshake code replaces it.
    int32_t code = tls->ResultState() ? tls->ResultState() : kZNetResultTlsHandshake;
    delete tls;
    return Fail(code, host, port, error);
}

bool EMProtocol::UpgradeAttempt(EMMailChannel& channel, const EMAccount& account, const char* host,
                                uint16_t port, int32_t attempt, uint32_t engineHeld,
                                const char* label, ZString& transcript, ZString* error,
                                bool* retry) {
    // Attempt 1 is limited to TLS 1.2; other numbers, such as 0, are not.
    bool tls12 = attempt == 1;
    *retry = false;
    if (!channel.StartTls(account, host, port, EMMailChannel::kUpgradeTimeoutMs, tls12, engineHeld,
                          error)) {
        *retry = channel.ShouldRetryTls12();
        return false;
    }
    ZString line;
    ZString::Format(line, "P: [%s] Upgraded to %s\n", label, tls12 ? "TLS 1.2" : "TLS 1.3");
    transcript.Append(line);
    return true;
}
