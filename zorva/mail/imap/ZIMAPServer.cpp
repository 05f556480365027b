// Lifecycle, credentials, messages and line handling of the in-process server.
#include "ZIMAPServer.h"

#include <cstring>

#include "ZMailLines.h"

ZIMAPServer::ZIMAPServer() : m_state(kNotAuthenticated), m_searchFrom(0), m_messageCount(0) {}

ZIMAPServer::~ZIMAPServer() {
    ZMailRecvBuffer::Destroy(m_recv);
}

void ZIMAPServer::SetCredentials(const char* user, const char* password) {
    m_credentials.Set(user, password);
}

void ZIMAPServer::AddMessage(const ZBytes& message) {
    // A full array leaves the count at 32, so m_messageCount stays a valid bound for the message
    // numbers FETCH accepts.
    if (m_messageCount >= kMaxMessages) return;
    m_messages[m_messageCount++] = message;
}

ZBytes ZIMAPServer::Greeting() {
    static const char kGreeting[] = "* OK IMAP4rev1 server ready\r\n";
    return ZBytes::FromData(kGreeting, sizeof kGreeting - 1);
}

int32_t ZIMAPServer::Fail() {
    m_state = kError;
    return kFailed;
}

int32_t ZIMAPServer::OnClientData(const uint8_t* bytes, int32_t length, ZBytes* reply,
                                  int32_t* consumed) {
    if (reply) reply->Clear();
    if (consumed) *consumed = 0;
    if (m_state == kError) return kFailed;
    if (m_state == kLoggedOut) return kLoggedOutResult;
    if (length < 0 || (!bytes && length > 0)) return kFailed;
    if (length > 0) {
        // A failed append ends the session: Fail sets kError, and every later call returns
        // kFailed.
        if (!ZMailRecvBuffer::Append(m_recv, bytes, uint32_t(length), kReceiveCap)) return Fail();
        if (consumed) *consumed = length;
    }
    ZString line;
    // One call handles one line, so further commands that came with it stay buffered; the caller
    // gets them answered by calling again with length 0 until kNeedMore.
    if (!ZMailTakeLine(m_recv, &m_searchFrom, line)) return kNeedMore;

    const char* s = line.CStr();
    int32_t n = line.Length(), at = 0;
    while (at < n && s[at] != ' ')
        at++;
    ZString tag = ZString::FromData(s, at);
    while (at < n && s[at] == ' ')
        at++;
    char command[16];
    int32_t commandLength = 0;
    for (; at < n && s[at] != ' '; at++) {
        char c = s[at];
        // Letters are upper-cased so that commands match in either case. Text past 15 characters
        // is cut, which leaves room for the closing zero; the longest name Dispatch knows has 7.
        if (commandLength < 15) command[commandLength++] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    command[commandLength] = 0;
    while (at < n && s[at] == ' ')
        at++;
    ZString arguments = ZString::FromData(s + at, n - at);
    // A LOGIN line holds the password, so it is wiped once tag, command and arguments are copied
    // out; s must not be read after this.
    line.SecureClear();
    if (tag.IsEmpty() || commandLength == 0) {
        arguments.SecureClear();
        return Fail();
    }
    int32_t result = kHandled;
    ZBytes out = Dispatch(tag, command, arguments, &result);
    arguments.SecureClear();
    if (reply) *reply = out;
    return result;
}
