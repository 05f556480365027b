// Lifecycle, credentials, messages and line handling of the in-process
// POP3 server.
#include "ZPOP3Server.h"

#include <cstring>

#include "ZMailLines.h"

namespace {

ZBytes Text(const char* text) {
    return ZBytes::FromData(text, uint32_t(strlen(text)));
}

// The argument's value when it is a non-empty run of decimal digits of at
// most 2147483647, else 0.
int32_t NumberOf(const ZString& argument) {
    // "LIST" with no argument and "LIST abc" both give 0 here. Transaction reads 0 as a request
    // for the whole list, while Live refuses it for RETR and DELE.
    const char* s = argument.CStr();
    int32_t n = argument.Length();
    if (n == 0) return 0;
    int64_t value = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') return 0;
        value = value * 10 + (s[i] - '0');
        // Testing after each digit keeps value far below the 64-bit limit, however long the run:
        // 2147483648 is refused at its tenth digit.
        if (value > 2147483647) return 0;
    }
    return int32_t(value);
}

} // namespace

ZPOP3Server::ZPOP3Server()
    : m_state(kAuthorization), m_searchFrom(0), m_userGiven(false), m_marks(), m_messageCount(0) {}

ZPOP3Server::~ZPOP3Server() {
    ZMailRecvBuffer::Destroy(m_recv);
}

void ZPOP3Server::SetCredentials(const char* user, const char* password) {
    m_credentials.Set(user, password);
}

void ZPOP3Server::AddMessage(const ZBytes& message) {
    if (m_messageCount >= kMaxMessages) return;
    m_marks[m_messageCount] = 0;
    m_messages[m_messageCount++] = message;
}

ZBytes ZPOP3Server::Greeting() {
    return Text("+OK POP3 server ready\r\n");
}

bool ZPOP3Server::IsMarked(int32_t number) const {
    return number >= 1 && number <= m_messageCount && m_marks[number - 1];
}

// The error state is final: each later OnClientData call returns kFailed before it looks at its
// bytes.
int32_t ZPOP3Server::Fail() {
    m_state = kError;
    return kFailed;
}

int32_t ZPOP3Server::OnClientData(const uint8_t* bytes, int32_t length, ZBytes* reply,
                                  int32_t* consumed) {
    if (reply) reply->Clear();
    if (consumed) *consumed = 0;
    if (m_state == kError) return kFailed;
    if (m_state == kClosed) return kClosedResult;
    // Bad arguments are refused without a change of state, so the session can go on with the next
    // call.
    if (length < 0 || (!bytes && length > 0)) return kFailed;
    if (length > 0) {
        if (!ZMailRecvBuffer::Append(m_recv, bytes, uint32_t(length), kReceiveCap)) return Fail();
        if (consumed) *consumed = length;
    }
    ZString line;
    // A line needs at least its CR LF, hence the minimum of two bytes. Further complete lines stay
    // buffered until the next call, which may pass length 0.
    if (m_recv.length < 2 || !ZMailTakeLine(m_recv, &m_searchFrom, line)) return kNeedMore;

    const char* s = line.CStr();
    int32_t n = line.Length(), at = 0;
    char command[16];
    int32_t commandLength = 0;
    for (; at < n && s[at] != ' '; at++) {
        char c = s[at];
        // At most 15 characters are kept, which leaves room for the terminator. A longer word is
        // cut but still can't match, since the known commands have four letters. Only a to z are
        // changed, so "quit" becomes "QUIT".
        if (commandLength < 15) command[commandLength++] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    command[commandLength] = 0;
    while (at < n && s[at] == ' ')
        at++;
    // The argument is all the rest of the line, inner and trailing spaces included, so "PASS a b"
    // carries the password "a b".
    ZString argument = ZString::FromData(s + at, n - at);
    int32_t result = kHandled;
    ZBytes out;
    if (m_state == kTransaction) {
        // The number must be read before the line is wiped; Transaction gets no other part of the
        // argument.
        int32_t number = NumberOf(argument);
        line.SecureClear();
        argument.SecureClear();
        out = Transaction(command, number, &result);
    } else {
        out = Authorization(command, argument, &result);
        // The user name is kept; a password may be in any other line.
        if (strcmp(command, "USER") != 0) {
            line.SecureClear();
            argument.SecureClear();
        }
    }
    // This also overrides a state the command has just set: a PASS or QUIT whose reply could not
    // be built ends in kError.
    if (out.IsNull()) return Fail(); // every reply has bytes: memory failed
    if (reply) *reply = out;
    return result;
}
