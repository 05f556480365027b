// Command lines of the in-process SMTP server: parsing and the command table.
#include "ZSMTPServer.h"

#include <cstring>

#include "ZMailLines.h"

namespace {

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}

// Verbs are made from raw bytes and may hold a NUL; the length test keeps a six-byte QUIT, NUL, X
// from passing as QUIT.
bool Is(const ZString& verb, const char* name) {
    return verb.Compare(name) == 0 && verb.Length() == int32_t(strlen(name));
}

} // namespace

bool ZSMTPServer::ParseCommand(const uint8_t* bytes, int32_t length, ZString* verb,
                               ZString* argument, int32_t* consumed) {
    if (!bytes || length <= 0) return false;
    int64_t cr = ZMailFindCrLf(bytes, 0, uint32_t(length));
    if (cr <= 0) return false; // no line, or an empty one
    // The line "mail FROM:<a@b>" has its CR at 15: the verb is 0 to 4, the argument 5 to 15, and
    // 17 bytes are consumed. Blanks inside the argument stay.
    int32_t end = int32_t(cr), at = 0;
    while (at < end && IsBlank(bytes[at]))
        at++;
    if (at == end) return false;
    int32_t verbStart = at;
    while (at < end && !IsBlank(bytes[at]))
        at++;
    int32_t verbEnd = at;
    while (at < end && IsBlank(bytes[at]))
        at++;
    int32_t argEnd = end;
    while (argEnd > at && IsBlank(bytes[argEnd - 1]))
        argEnd--;
    const char* text = reinterpret_cast<const char*>(bytes);
    if (verb) {
        *verb = ZString::FromData(text + verbStart, verbEnd - verbStart);
        verb->MakeUpper();
    }
    if (argument) *argument = ZString::FromData(text + at, argEnd - at);
    if (consumed) *consumed = end + 2;
    return true;
}

ZString ZSMTPServer::ExtractAddress(const ZString& argument) {
    const char* s = argument.CStr();
    int32_t n = argument.Length();
    int32_t colon = 0;
    while (colon < n && s[colon] != ':')
        colon++;
    // Without a colon the argument is read from its start. FROM:<a@b> SIZE=9 gives a@b, <> gives
    // an empty address, and a missing > takes everything after the <.
    int32_t at = colon < n ? colon + 1 : 0;
    while (at < n && IsBlank(uint8_t(s[at])))
        at++;
    if (at < n && s[at] == '<') {
        int32_t close = ++at;
        while (close < n && s[close] != '>')
            close++;
        return ZString::FromData(s + at, close - at);
    }
    return ZString::FromData(s + at, n - at);
}

// Answers one parsed command.
void ZSMTPServer::HandleCommand(const ZString& verb, const ZString& argument, ZBytesBuilder& out) {
    if (Is(verb, "QUIT")) {
        m_state = kClosed;
        Reply(out, 221, "bye"); // the rest of the input is ignored
    } else if (Is(verb, "NOOP")) {
        Reply(out, 250, "OK");
    } else if (Is(verb, "RSET")) {
        ResetTransaction();
        // RSET before EHLO stays in kGreeted, so it cannot stand in for the EHLO which MAIL needs.
        if (m_state != kGreeted) m_state = kReady;
        Reply(out, 250, "OK");
    } else if (Is(verb, "EHLO") || Is(verb, "HELO")) {
        m_heloName = argument;
        // A new EHLO drops an open transaction; m_message itself stays, only its flag is cleared.
        ResetTransaction();
        m_messageReceived = false;
        m_state = kReady;
        Reply(out, 250, m_domain.CStr());
    } else if (Is(verb, "MAIL")) {
        if (m_state != kReady) {
            Reply(out, 503, "bad sequence");
        } else {
            m_sender = ExtractAddress(argument);
            // A finished message leaves its sender and recipients readable, so the list has to
            // restart here or new recipients would join the old ones.
            m_recipientCount = 0;
            m_state = kSenderGiven;
            Reply(out, 250, "OK");
        }
    } else if (Is(verb, "RCPT")) {
        if (m_state != kSenderGiven && m_state != kRecipientsGiven) {
            Reply(out, 503, "bad sequence");
        } else if (m_recipientCount >= kMaxRecipients) {
            // The 101st recipient is refused, but the state stays, so DATA still works for the 100
            // taken.
            Reply(out, 450, "too many");
        } else {
            m_recipients[m_recipientCount++] = ExtractAddress(argument);
            m_state = kRecipientsGiven;
            Reply(out, 250, "OK");
        }
    } else if (Is(verb, "DATA")) {
        if (m_state != kRecipientsGiven) {
            Reply(out, 503, "need RCPT");
        } else {
            // The buffer and the terminator search both restart, since they must begin at the same
            // byte, the first after the DATA line.
            ZMailRecvBuffer::Destroy(m_data);
            m_dot.Start();
            m_state = kReceivingData;
            Reply(out, 354, "start mail input; end with <CRLF>.<CRLF>");
        }
    } else {
        Reply(out, 502, "command not implemented");
    }
}
