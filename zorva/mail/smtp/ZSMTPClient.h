// The client side of SMTP submission (RFC 5321) without I/O, in two layers:
//  - stateless line builders and a reply parser, for a job that runs the
//    conversation itself (authentication, STARTTLS, its own error texts);
//  - an engine that, given an envelope, answers each server reply with the
//    next command: greeting -> EHLO -> MAIL FROM -> RCPT TO (each recipient)
//    -> DATA -> the body -> QUIT. No authentication, no EHLO capabilities.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

class ZSMTPClient {
public:
    enum State : int32_t {
        kWaitingGreeting = 0,
        kEhloSent = 1,
        kMailSent = 2,
        kRcptSent = 3,
        kDataSent = 4,
        kBodySent = 5,
        kQuitSent = 6,
        kDone = 7,  // the server confirmed QUIT with 221
        kError = 8, // final
    };

    static constexpr int32_t kMaxRecipients = 100;
    static constexpr int64_t kMaxText = 0x3FFFFFFF; // longer builder texts are refused

    // --- Line builders: one line ending in CR LF, or empty bytes when
    // refused. Credential intermediates are wiped before returning.
    // verb, a space and the argument; the verb alone for a null or empty
    // argument. A null or empty verb, or CR or LF in either, is refused.
    static ZBytes BuildCommand(const char* verb, const char* argument);
    static ZBytes BuildEhlo(const char* hostName);
    // "AUTH PLAIN " with the PLAIN message (authzid may be null).
    static ZBytes BuildAuthPlain(const char* authzid, const char* user, const char* password);
    static ZBytes BuildAuthLogin(); // "AUTH LOGIN"
    // One base64 LOGIN step; a bare CR LF for empty text; null is refused.
    static ZBytes BuildLoginUser(const char* text);
    static ZBytes BuildLoginPassword(const char* text);
    // The CRAM-MD5 answer to the base64 challenge after "334 ".
    static ZBytes BuildCramMd5Response(const char* user, const char* password,
                                       const char* challenge);
    // "MAIL FROM:<address>" ("<>" for null); CR, LF, "<" or ">" refuse.
    static ZBytes BuildMailFrom(const char* address);
    // The same with " SIZE=size" (RFC 1870) when size is not 0, then
    // " SMTPUTF8" (RFC 6531) when asked for.
    static ZBytes BuildMailFrom(const char* address, uint64_t size, bool smtpUtf8 = false);
    // "RCPT TO:<address>"; a null address, CR, LF, "<" or ">" refuse.
    static ZBytes BuildRcptTo(const char* address);
    static ZBytes BuildData(); // "DATA"
    static ZBytes BuildQuit(); // "QUIT"
    // prefix (may be null) and text; CR or LF in either refuse.
    static ZBytes BuildLine(const char* prefix, const char* text);
    // The DATA body: every bare CR and bare LF becomes CR LF, a dot at the
    // start of a line is doubled, CR LF ends the last line, then ".\r\n".
    // Null bytes with a non-zero length are refused.
    static ZBytes BuildBody(const uint8_t* bytes, int32_t length);

    // One complete reply at the start of the bytes: lines of three digits,
    // "-" (more lines follow) or a space (the last line), text and CR LF.
    // On success *code is the last line's code, lines[i] (up to maxLines of
    // them) the texts after the separators, *lineCount all lines and
    // *consumed the reply's bytes. False while the reply is incomplete or
    // when it is malformed (a line without its separator, non-digits).
    static bool ParseReply(const uint8_t* bytes, int32_t length, uint16_t* code, ZString* lines,
                           int32_t maxLines, int32_t* lineCount, int32_t* consumed);

    // --- The engine.
    ZSMTPClient();
    ~ZSMTPClient();
    ZSMTPClient(const ZSMTPClient&) = delete;
    ZSMTPClient& operator=(const ZSMTPClient&) = delete;

    // Checks and stores the envelope and the stuffed body; false (nothing
    // changed) for null texts, CR or LF in the helo name, CR, LF, "<" or ">"
    // in an address, an empty recipient, 0 or more than 100 recipients, or
    // missing message bytes. The state is not changed.
    bool SetEnvelope(const char* heloName, const char* sender, const char* const* recipients,
                     int32_t recipientCount, const uint8_t* message, int32_t messageLength);
    // The bytes must hold exactly one reply; *command gets the next command
    // (or stays empty). False, with the engine in state 8, for an unexpected
    // code, a malformed or incomplete reply, or no envelope.
    bool OnServerData(const uint8_t* bytes, int32_t length, ZBytes* command);

    int32_t State() const { return m_state; }
    bool EnvelopeSet() const { return m_envelopeSet; }
    uint16_t LastReplyCode() const { return m_lastCode; }
    int32_t RecipientIndex() const { return m_recipientIndex; }
    int32_t RecipientCount() const { return m_recipientCount; }
    const ZBytes& Body() const { return m_body; }

private:
    bool Fail();
    ZBytes Next(uint16_t code);

    int32_t m_state;
    bool m_envelopeSet;
    ZString m_heloName;
    ZString m_sender;
    ZString m_recipients[kMaxRecipients];
    int32_t m_recipientCount;
    int32_t m_recipientIndex;
    ZBytes m_body;
    uint16_t m_lastCode;
};
