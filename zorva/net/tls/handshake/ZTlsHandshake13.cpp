// The TLS 1.3 handshake in its steps, with the optional progress hook.
#include "ZTcpStream.h"
#include "ZTlsConnection.h"
#include "ZTlsTypes.h"

#include <cstdio>

namespace {

// The general result for a failed server check; the two below are more exact ones that Handshake13
// leaves in place.
constexpr int32_t kStateRejected = 60;
constexpr int32_t kStatePinMismatch = 90;
constexpr int32_t kStateStatusRequired = 91;

const char* SuiteName(uint16_t suite) {
    switch (suite) {
    case ZTlsType::kAes128GcmSha256:
        return "TLS_AES_128_GCM_SHA256";
    case ZTlsType::kAes256GcmSha384:
        return "TLS_AES_256_GCM_SHA384";
    case ZTlsType::kChaCha20Poly1305Sha256:
        return "TLS_CHACHA20_POLY1305_SHA256";
    default:
        return "(未协商)";
    }
}

} // namespace

void ZTlsConnection::Progress(int32_t step, const char* text) {
    if (progressCallback) progressCallback(step, text, progressUser);
}

// Runs the steps in their fixed order and reports 1 to 6 to the hook as they complete, or 8 on a
// failure. Failed random key generation returns without a report.
bool ZTlsConnection::Handshake13(const char* serverName, const ZNetDeadline& deadline) {
    const char* name = serverName ? serverName : "";
    // Must come before the ClientHello, because OfferTicket looks up the ticket with this binding.
    ComputeTicketBinding(serverName);
    m_serverHelloAccepted = 0;
    // A failing random source costs no round trip.
    if (!GenerateKeys13()) return false;
    if (!SendClientHello13(serverName)) return Failed("ClientHello 发送失败");
    Progress(1, name);
    if (!AwaitServerAnswer(deadline) || !ReceiveServerHello13(deadline))
        return Failed("ServerHello 接收/解析失败");
    // Set only here, so after a failure it tells whether the server had got as far as an
    // acceptable ServerHello.
    m_serverHelloAccepted = 1;
    Progress(2, SuiteName(m_suite));
    if (!ReceiveServerFlight13(deadline))
        return Failed("加密握手段 (EE/Cert/CV/Finished) 接收失败");
    Progress(3, m_negotiatedAlpn.CStr());
    char size[32];
    if (m_certificate.Size() > 0) snprintf(size, sizeof size, "%d 字节", m_certificate.Size());
    Progress(4, m_certificate.Size() > 0 ? size : "服务器未发送证书");
    // Comes before our own flight, so the client's Certificate and Finished go only to a server
    // that passed this check.
    if (!VerifyServer13(serverName)) {
        if (m_resultState != kStatePinMismatch && m_resultState != kStateStatusRequired)
            m_resultState = kStateRejected;
        return Failed("证书链验证失败");
    }
    Progress(5, name);
    if (!SendClientFlight13()) return Failed("Finished 发送失败");
    Progress(6, "");
    // The ephemeral keys and handshake secrets have no further use.
    WipeHandshakeKeys();
    return true;
}

// Returns false so that a step can report and give up in one statement.
bool ZTlsConnection::Failed(const char* text) {
    Progress(8, text);
    return false;
}
