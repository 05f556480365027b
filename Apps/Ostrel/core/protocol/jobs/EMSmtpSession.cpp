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
    bool written = Write(command.Data(), command.Size(), timeoutMs);
    command.SecureRelease();
    return written && Read(timeoutMs);
}

bool EMSmtpSession::Write(const uint8_t* bytes, int32_t length, uint32_t timeoutMs) {
    if (m_channel.WriteAll(bytes, length, timeoutMs)) return true;
    bool stalled = m_channel.LastWriteResult() == kTimedOut;
    // A refusal the server sent before closing (or before it stopped
    // reading) names the real cause; a reply older than this write must not.
    if (!Read(kEMSmtpAfterWriteMs)) {
        m_waitedMs = stalled ? timeoutMs : 0;
        m_writeStalled = stalled;
    }
    return false;
}

bool EMSmtpSession::Read(uint32_t timeoutMs) {
    m_writeStalled = false;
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
    unsigned seconds = unsigned((m_waitedMs + 999) / 1000);
    if (m_writeStalled)
        ZString::Format(why, kEMTextSmtpNotTakenIn, seconds);
    else if (m_waitedMs)
        ZString::Format(why, kEMTextSmtpNoReplyIn, seconds);
    else
        why.AssignCString(kEMTextSmtpConnectionLost);
    // A stalled write never handed over the rest, the final dot with it:
    // the server cannot hold the message.
    if (m_writeStalled) missingTail = nullptr;
    ZString::Format(error, "%s (%s)%s%s", lead, why.CStr(), tail ? tail : "",
                    missingTail ? missingTail : "");
    return false;
}
