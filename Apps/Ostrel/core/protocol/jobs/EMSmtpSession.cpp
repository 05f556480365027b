#include "EMSmtpSession.h"

#include "EMProtocolText.h"

bool EMSmtpSession::Round(ZBytes& command, const char* secret, uint32_t timeoutMs) {
    if (command.IsNull()) return false;
    EMProtocol::AppendTranscriptLines(m_context.transcript, "C: ", command.Data(), command.Size(),
                                      secret);
    bool written = m_channel.WriteAll(command);
    command.SecureRelease();
    return written && Read(timeoutMs);
}

bool EMSmtpSession::Read(uint32_t timeoutMs) {
    return m_channel.ReadSmtpReply(m_pending, &m_code, &m_status, m_context.transcript, timeoutMs,
                                   m_lines, &m_lineCount);
}

bool EMSmtpSession::Fail(const char* lead, const char* tail) {
    m_channel.Close();
    ZString::Format(m_context.frame.error, "%s (%u %s)%s", lead, unsigned(m_code), m_status.CStr(),
                    tail ? tail : "");
    return false;
}
