// One SMTP conversation of the send job: the channel, the reply bytes kept
// between reads, and the last reply's code, status and lines.
#pragma once

#include <cstdint>

#include "EMMailChannel.h"
#include "EMSendJob.h"
#include "ZBytes.h"
#include "ZString.h"

// EHLO, STARTTLS and AUTH; the steps whose limits RFC 5321 sets are in
// EMJobTimeouts.h.
inline constexpr uint32_t kEMSmtpReplyTimeoutMs = 10000;
inline constexpr uint32_t kEMSmtpQuitTimeoutMs = 5000;
// The reply a server sends before closing on a write it refused.
inline constexpr uint32_t kEMSmtpAfterWriteMs = 2000;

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
    // write fails or no reply comes. After a failed write the reply a
    // server often sends before it closes (552, 421) is still read, briefly.
    bool Round(ZBytes& command, const char* secret, uint32_t timeoutMs);
    // Reads one reply without writing. When none comes, Code() is 0 and
    // Fail names the wait or the lost connection instead of a reply.
    bool Read(uint32_t timeoutMs);
    // Writes bytes, each block of them within timeoutMs (EMMailChannel);
    // false (with the reply read as after a failed command write) when the
    // write fails or stalls.
    bool Write(const uint8_t* bytes, int32_t length, uint32_t timeoutMs);
    // Closes and sets the job's error to lead, " (", the last code, a space,
    // the status text, ")" and tail (may be null); when the reply is
    // missing, the time waited or the lost connection stands in the
    // brackets and missingTail (may be null) follows, or, after a write the
    // server stopped taking, the time it stalled and no tail; false.
    bool Fail(const char* lead, const char* tail = nullptr, const char* missingTail = nullptr);

private:
    EMSendJobContext& m_context;
    EMMailChannel m_channel;
    ZBytes m_pending;
    uint16_t m_code = 0;
    ZString m_status;
    ZString m_lines[EMMailChannel::kSmtpMaxLines];
    int32_t m_lineCount = 0;
    bool m_missing = false;
    uint32_t m_waitedMs = 0;     // of the missing reply; 0: the connection ended
    bool m_writeStalled = false; // the server stopped taking bytes for m_waitedMs
};

// Authenticates by the account's mechanism after EHLO (EMSendJob.h); false
// with the job's error set and the channel closed.
bool EMSmtpAuthenticate(EMSmtpSession& session);
