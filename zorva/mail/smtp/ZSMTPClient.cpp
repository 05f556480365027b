// The SMTP client engine: envelope and reply-driven command sequence.
#include "ZSMTPClient.h"

#include <cstring>

namespace {

bool HasAny(const char* text, const char* bytes) {
    return strpbrk(text, bytes) != nullptr;
}

} // namespace

ZSMTPClient::ZSMTPClient()
    : m_state(kWaitingGreeting), m_envelopeSet(false), m_recipientCount(0), m_recipientIndex(0),
      m_lastCode(0) {}

ZSMTPClient::~ZSMTPClient() {
    m_body.SecureRelease();
}

bool ZSMTPClient::SetEnvelope(const char* heloName, const char* sender,
                              const char* const* recipients, int32_t recipientCount,
                              const uint8_t* message, int32_t messageLength) {
    // An empty sender passes and later gives MAIL FROM:<>, the null return path; an empty
    // recipient is refused below.
    if (!heloName || !sender || !recipients) return false;
    if (HasAny(heloName, "\r\n") || HasAny(sender, "\r\n<>")) return false;
    if (recipientCount < 1 || recipientCount > kMaxRecipients) return false;
    if (messageLength < 0 || (!message && messageLength > 0)) return false;
    for (int32_t i = 0; i < recipientCount; i++)
        if (!recipients[i] || !*recipients[i] || HasAny(recipients[i], "\r\n<>")) return false;
    // The body is built before any member changes, so a refused message or failed allocation
    // leaves the former envelope whole. An empty message still gives 5 bytes: CR LF, then the dot
    // line.
    ZBytes body = BuildBody(message, messageLength);
    if (body.IsNull()) return false;
    m_heloName.AssignCString(heloName);
    m_sender.AssignCString(sender);
    for (int32_t i = 0; i < recipientCount; i++)
        m_recipients[i].AssignCString(recipients[i]);
    // Slots left from a longer former envelope are emptied: going from 5 recipients to 2 clears
    // slots 2 to 4.
    for (int32_t i = recipientCount; i < m_recipientCount; i++)
        m_recipients[i].Clear();
    m_recipientCount = recipientCount;
    m_recipientIndex = 0;
    m_body.SecureRelease();
    m_body = static_cast<ZBytes&&>(body);
    m_envelopeSet = true;
    return true;
}

bool ZSMTPClient::Fail() {
    m_state = kError;
    return false;
}

bool ZSMTPClient::OnServerData(const uint8_t* bytes, int32_t length, ZBytes* command) {
    if (command) command->Clear();
    if (!m_envelopeSet || !bytes || length <= 0) return Fail();
    uint16_t code = 0;
    int32_t consumed = 0;
    // Nothing is buffered across calls: the bytes are exactly one reply.
    if (!ParseReply(bytes, length, &code, nullptr, 0, nullptr, &consumed) || consumed != length)
        return Fail();
    // Stored before the state check, so LastReplyCode also shows a well-formed reply that came
    // after the end.
    m_lastCode = code;
    if (m_state == kDone || m_state == kError) return Fail();
    ZBytes next = Next(code);
    if (m_state == kError) return false;
    if (command) *command = next;
    return true;
}

// The command that answers the expected code in the current state, with
// the state moved on; anything else ends the engine.
ZBytes ZSMTPClient::Next(uint16_t code) {
    // Indexed by m_state, from the greeting (0) to QUIT (6). OnServerData turns states 7 and 8
    // away beforehand; they would read past the table's seven entries.
    static const uint16_t kExpected[] = {220, 250, 250, 250, 354, 250, 221};
    if (code != kExpected[m_state]) {
        Fail();
        return ZBytes();
    }
    ZBytes line;
    switch (m_state) {
    case kWaitingGreeting:
        line = BuildEhlo(m_heloName.CStr());
        m_state = kEhloSent;
        break;
    case kEhloSent:
        line = BuildMailFrom(m_sender.CStr());
        m_state = kMailSent;
        break;
    case kMailSent:
        m_recipientIndex = 0;
        line = BuildRcptTo(m_recipients[0].CStr());
        m_state = kRcptSent;
        break;
    case kRcptSent:
        // With 3 recipients, kMailSent sent index 0; the next two 250 replies send 1 and 2, and
        // the third leads to DATA.
        if (m_recipientIndex + 1 < m_recipientCount) {
            line = BuildRcptTo(m_recipients[++m_recipientIndex].CStr());
        } else {
            line = BuildData();
            m_state = kDataSent;
        }
        break;
    case kDataSent:
        // The body already carries its terminator line, so a single 250 answers all of it.
        line = m_body;
        m_state = kBodySent;
        break;
    case kBodySent:
        line = BuildQuit();
        m_state = kQuitSent;
        break;
    default: // QUIT answered
        // Returns ahead of the null test below, because an empty line here means the end of the
        // conversation and not failed memory.
        m_state = kDone;
        return line;
    }
    if (line.IsNull()) Fail(); // memory failed
    return line;
}
