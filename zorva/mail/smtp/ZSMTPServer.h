// A minimal in-process SMTP receiver as a state machine without I/O, the
// peer of ZSMTPClient for accounts that never touch the network. It takes
// one envelope of up to 100 recipients and one message of up to 64 MiB,
// removes the dot-stuffing and keeps the last message received. No
// authentication, no extensions.
//
// Command bytes are not buffered between calls (each call carries whole
// lines); DATA bytes are, until the terminator line arrives.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZBytesBuilder.h"
#include "ZMailDotLine.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

class ZSMTPServer {
public:
    enum State : int32_t {
        kNew = 0,
        kGreeted = 1,
        kReady = 2,
        kSenderGiven = 3,
        kRecipientsGiven = 4,
        kReceivingData = 5,
        kClosed = 6,
    };

    static constexpr int32_t kMaxRecipients = 100;
    static constexpr uint32_t kMaxData = 67108864; // 64 MiB since DATA

    ZSMTPServer();
    ~ZSMTPServer();
    ZSMTPServer(const ZSMTPServer&) = delete;
    ZSMTPServer& operator=(const ZSMTPServer&) = delete;

    // The name in the greeting and the EHLO reply ("zorva.smtp" at first);
    // null is ignored.
    void SetDomain(const char* domain);
    // State 0 only: "220 <domain>" and state 1; otherwise empty bytes.
    ZBytes Greeting();

    // Handles the bytes and puts every reply produced into *replies (empty
    // while a message is still arriving). False when nothing could be
    // handled (null bytes, length <= 0, state 0 or 6) or storing the data
    // failed (the reply is then only 451).
    bool OnClientData(const uint8_t* bytes, int32_t length, ZBytes* replies);

    // Three digits, "-" (continuation) or a space, the text and CR LF; empty
    // for a code outside 100..999 or CR or LF in the text.
    static ZBytes FormatReply(int32_t code, bool continuation, const char* text);
    // The command line at the start of the bytes: its verb (upper-cased
    // ASCII) and its argument (blanks around it removed); *consumed is the
    // line with its CR LF. False without a CR LF, or for a blank line.
    static bool ParseCommand(const uint8_t* bytes, int32_t length, ZString* verb, ZString* argument,
                             int32_t* consumed);
    // The address in a MAIL or RCPT argument: what follows the first ":",
    // blanks skipped; inside "<" ">" when it starts with "<", else the rest.
    static ZString ExtractAddress(const ZString& argument);
    // Sender and recipients emptied, DATA bytes dropped.
    void ResetTransaction();

    int32_t State() const { return m_state; }
    const ZString& Domain() const { return m_domain; }
    const ZString& HeloName() const { return m_heloName; }
    const ZString& Sender() const { return m_sender; }
    int32_t RecipientCount() const { return m_recipientCount; }
    const ZString& Recipient(int32_t index) const;
    // A message completed since the last EHLO/HELO.
    bool MessageReceived() const { return m_messageReceived; }
    // The last complete message, unstuffed, ending with the CR LF before the
    // terminator line.
    const ZBytes& Message() const { return m_message; }

private:
    enum DataStep { kWaiting, kEnded, kFailed };

    DataStep HandleData(const uint8_t* bytes, int32_t length, int32_t* pos, ZBytesBuilder& out);
    bool SkipDiscarded(const uint8_t* bytes, int32_t length, int32_t* pos);
    bool StoreMessage(uint32_t end);
    void HandleCommand(const ZString& verb, const ZString& argument, ZBytesBuilder& out);
    void Reply(ZBytesBuilder& out, int32_t code, const char* text);

    int32_t m_state;
    ZString m_domain;
    ZString m_heloName;
    ZString m_sender;
    ZString m_recipients[kMaxRecipients];
    int32_t m_recipientCount;
    ZMailRecvBuffer m_data; // DATA bytes since the DATA command
    ZMailDotLine m_dot;     // where the data's terminator search stands
    bool m_discarding;      // an over-size message is still arriving
    ZBytes m_message;
    bool m_messageReceived;
};
