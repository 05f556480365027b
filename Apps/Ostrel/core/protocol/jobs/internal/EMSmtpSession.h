// One SMTP conversation of the send job: the channel, the reply bytes kept
// between reads, and the last reply's code, status and lines.
#pragma once

#include <cstdint>

#include "EMMailChannel.h"
#include "EMSendJob.h"
#include "ZBytes.h"
#include "ZString.h"

inline constexpr uint32_t kEMSmtpReplyTimeoutMs = 10000;
inline constexpr uint32_t kEMSmtpBodyTimeoutMs = 20000;
inline constexpr uint32_t kEMSmtpQuitTimeoutMs = 5000;

class EMSmtpSession {
public:
    explicit EMSmtpSession(EMSendJobContext& context)
        : m_context(context), m_channel(context.frame.loop) {}

    EMMailChannel& Channel() { return m_channel; }
    EMSendJobContext& Context() { return m_context; }
    ZString& Transcript() { return m_context.transcript; }
    ZBytes& Pending() { return m_pending; }
    uint16_t Code() const { return m_code; }
    const ZString& Status() const { return m_status; }
    const ZString* Lines() const { return m_lines; }
    int32_t LineCount() const { return m_lineCount; }

    // Logs command as "C: " lines (secret, may be null, masked), writes it,
    // wipes it and reads one reply. False when the command is empty, the
    // write fails or no reply comes; the last reply's code and text stay.
    bool Round(ZBytes& command, const char* secret, uint32_t timeoutMs);
    // Reads one reply without writing.
    bool Read(uint32_t timeoutMs);
    // Closes and sets the job's error to lead, " (", the last code, a space,
    // the status text, ")" and tail (may be null); false.
    bool Fail(const char* lead, const char* tail = nullptr);

private:
    EMSendJobContext& m_context;
    EMMailChannel m_channel;
    ZBytes m_pending;
    uint16_t m_code = 0;
    ZString m_status;
    ZString m_lines[EMMailChannel::kSmtpMaxLines];
    int32_t m_lineCount = 0;
};

// Authenticates by the account's mechanism after EHLO (EMSendJob.h); false
// with the job's error set and the channel closed.
bool EMSmtpAuthenticate(EMSmtpSession& session);
