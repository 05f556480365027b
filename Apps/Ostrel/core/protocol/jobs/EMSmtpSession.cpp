#include "EMSmtpSession.h"

#include "EMJobTexts.h"
#include "EMProtocolText.h"

namespace {

constexpr int32_t kTimedOut = -2;

} // namespace

bool EMSmtpSession::Round(ZBytes& command, const char* secret, uint32_t timeoutMs) {
    if (command.IsNull()) return false;
    EMProtocol::AppendTranscriptLines(m_context.transcript, "C: ", command.Data(), command.Size(),
                                      secret);
    bool written = Write(command.Data(), command.Size());
    command.SecureRelease();
    return written && Read(timeoutMs);
}

bool EMSmtpSession::Write(const uint8_t* bytes, int32_t length) {
    if (m_channel.WriteAll(bytes, length)) return true;
    // A refusal the server sent before closing names the real cause; a
    // reply older than this write must not.
    if (!Read(kEMSmtpAfterWriteMs)) m_waitedMs = 0;
    return false;
}

bool EMSmtpSession::Read(uint32_t timeoutMs) {
    m_missing = !m_channel.ReadSmtpReply(m_pending, &m_code, &m_status, m_context.transcript,
                                         timeoutMs, m_lines, &m_lineCount);
    if (m_missing) {
        m_code = 0;
        m_status.Clear();
        m_lineCount = 0;
        m_waitedMs = m_channel.LastReadResult() == kTimedOut ? timeoutMs : 0;
    }
    return !m_missing;
}

bool EMSmtpSession::Fail(const char* lead, const char* tail, const char* missingTail) {
    m_channel.Close();
    ZString& error = m_context.frame.error;
    if (!m_missing) {
        ZString::Format(error, "%s (%u %s)%s", lead, unsigned(m_code), m_status.CStr(),
                        tail ? tail : "");
        return false;
    }
    ZString why;
    if (m_waitedMs)
        ZString::Format(why, kEMTextSmtpNoReplyIn, unsigned((m_waitedMs + 999) / 1000));
    else
        why.AssignCString(kEMTextSmtpConnectionLost);
    ZString::Format(error, "%s (%s)%s%s", lead, why.CStr(), tail ? tail : "",
                    missingTail ? missingTail : "");
    return false;
}
