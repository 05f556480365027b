// Lifecycle, replies and the input loop of the in-process SMTP server.
#include "ZSMTPServer.h"

#include <cstring>

#include "ZPrintf.h"

namespace {

// The static gives Recipient something lasting to return by reference for a bad index.
const ZString& EmptyText() {
    static const ZString empty;
    return empty;
}

} // namespace

ZSMTPServer::ZSMTPServer()
    : m_state(kNew), m_domain(ZString::FromCString("zorva.smtp")), m_recipientCount(0),
      m_discarding(false), m_messageReceived(false) {}

ZSMTPServer::~ZSMTPServer() {
    ZMailRecvBuffer::Destroy(m_data);
}

void ZSMTPServer::SetDomain(const char* domain) {
    if (domain) m_domain.AssignCString(domain);
}

// Works once and has to come first: OnClientData refuses input while the state is still kNew.
ZBytes ZSMTPServer::Greeting() {
    if (m_state != kNew) return ZBytes();
    m_state = kGreeted;
    return FormatReply(220, false, m_domain.CStr());
}

const ZString& ZSMTPServer::Recipient(int32_t index) const {
    if (index < 0 || index >= m_recipientCount) return EmptyText();
    return m_recipients[index];
}

// Leaves m_state, the last message and m_messageReceived alone; callers set the state themselves.
// The count falls to 0 only after the loop that needs it.
void ZSMTPServer::ResetTransaction() {
    m_sender.Clear();
    for (int32_t i = 0; i < m_recipientCount; i++)
        m_recipients[i].Clear();
    m_recipientCount = 0;
    ZMailRecvBuffer::Destroy(m_data);
}

ZBytes ZSMTPServer::FormatReply(int32_t code, bool continuation, const char* text) {
    if (code < 100 || code > 999) return ZBytes();
    if (text && strpbrk(text, "\r\n")) return ZBytes();
    ZString line;
    ZString::Format(line, "%d%c%s\r\n", code, continuation ? '-' : ' ', text ? text : "");
    return ZBytes::FromData(line.CStr(), uint32_t(line.Length()));
}

void ZSMTPServer::Reply(ZBytesBuilder& out, int32_t code, const char* text) {
    out.Append(FormatReply(code, false, text));
}

bool ZSMTPServer::OnClientData(const uint8_t* bytes, int32_t length, ZBytes* replies) {
    if (replies) replies->Clear();
    if (!bytes || length <= 0 || m_state == kNew || m_state == kClosed) return false;
    // Gathers the replies of one call in order: from kReady, MAIL, RCPT and DATA sent together
    // give 250, 250 and 354.
    ZBytesBuilder out;
    int32_t pos = 0;
    while (pos < length && m_state != kClosed) {
        // Tested before the state, which is already kReady while the rest of a refused message
        // arrives; otherwise that rest would run as commands.
        if (m_discarding) {
            if (!SkipDiscarded(bytes, length, &pos)) break;
            continue;
        }
        if (m_state == kReceivingData) {
            DataStep step = HandleData(bytes, length, &pos, out);
            if (step == kFailed) {
                if (replies)
                    *replies = FormatReply(451, false,
                                           "Requested action aborted: "
                                           "local error in processing");
                return false;
            }
            if (step == kWaiting) break;
            continue;
        }
        ZString verb, argument;
        int32_t used = 0;
        if (!ParseCommand(bytes + pos, length - pos, &verb, &argument, &used)) {
            Reply(out, 500, "syntax error");
            // An empty line costs a 500 but not the input behind it: CR LF, then NOOP, gives 500
            // and 250.
            if (length - pos >= 2 && bytes[pos] == '\r' && bytes[pos + 1] == '\n') {
                pos += 2;
                continue;
            }
            break; // a line without its CR LF goes with the rest of the input
        }
        // After DATA, the bytes behind its line are taken as message data by the next turn of this
        // same loop.
        pos += used;
        HandleCommand(verb, argument, out);
    }
    if (replies) *replies = out.Take();
    return true;
}
