// The commands the in-process IMAP server answers.
#include "ZIMAPServer.h"

#include <cstring>

#include "ZBytesBuilder.h"

namespace {

ZBytes Text(const ZString& text) {
    return ZBytes::FromData(text.CStr(), uint32_t(text.Length()));
}

// The tag as received, then the fixed rest of the reply line.
ZBytes Reply(const ZString& tag, const char* rest) {
    ZString text = tag + rest;
    return Text(text);
}

bool Is(const char* command, const char* name) {
    return strcmp(command, name) == 0;
}

} // namespace

// The order of the tests is the access rule: LOGOUT and NOOP work in either login state, LOGIN
// only before authentication, and everything below the "not authenticated" test needs a login.
// *result is written for LOGOUT alone, so the caller presets it to kHandled.
ZBytes ZIMAPServer::Dispatch(const ZString& tag, const char* command, const ZString& arguments,
                             int32_t* result) {
    if (Is(command, "LOGOUT")) {
        m_state = kLoggedOut;
        *result = kLogout;
        ZString text;
        ZString::Format(text, "* BYE logging out\r\n%s OK LOGOUT completed\r\n", tag.CStr());
        return Text(text);
    }
    if (Is(command, "NOOP")) return Reply(tag, " OK NOOP completed\r\n");
    if (Is(command, "LOGIN")) {
        if (m_state != kNotAuthenticated) return Reply(tag, " BAD already authenticated\r\n");
        return Login(tag, arguments);
    }
    if (m_state == kNotAuthenticated) return Reply(tag, " NO not authenticated\r\n");
    if (Is(command, "SELECT") || Is(command, "EXAMINE")) return Select(tag, command);
    if (Is(command, "FETCH")) {
        if (m_state != kSelected) return Reply(tag, " NO no mailbox selected\r\n");
        return FetchReply(tag, arguments);
    }
    ZString text;
    ZString::Format(text, "%s OK %s completed\r\n", tag.CStr(), command);
    return Text(text);
}

// The user runs to the first space; everything after the spaces that follow
// is the password, spaces included. Nothing is unquoted.
bool ZIMAPServer::CheckLogin(const ZString& arguments) const {
    const char* s = arguments.CStr();
    int32_t n = arguments.Length(), user = 0;
    while (user < n && s[user] != ' ')
        user++;
    int32_t pass = user;
    while (pass < n && s[pass] == ' ')
        pass++;
    // For "bob  my pass" user is 3 and pass is 5, so the password is the 7 characters "my pass".
    // Without a space both indexes reach the end and the password checked is empty.
    return m_credentials.Accepts(s, user, s + pass, n - pass);
}

ZBytes ZIMAPServer::Login(const ZString& tag, const ZString& arguments) {
    // A failed login leaves the state as it was, so the client may try again on the same
    // connection.
    if (!CheckLogin(arguments)) return Reply(tag, " NO [AUTHENTICATIONFAILED] login failed\r\n");
    m_state = kAuthenticated;
    return Reply(tag, " OK LOGIN completed\r\n");
}

// The mailbox name is not passed in: any name opens the same messages, and selecting again is
// allowed. The EXISTS count is also the highest number FETCH accepts.
ZBytes ZIMAPServer::Select(const ZString& tag, const char* command) {
    m_state = kSelected;
    ZString text;
    ZString::Format(text,
                    "* %d EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1] ok\r\n"
                    "%s OK [READ-WRITE] %s completed\r\n",
                    m_messageCount, tag.CStr(), command);
    return Text(text);
}

ZBytes ZIMAPServer::FetchReply(const ZString& tag, const ZString& arguments) {
    const char* s = arguments.CStr();
    int64_t number = 0;
    int32_t digits = 0;
    for (; digits < arguments.Length() && s[digits] >= '0' && s[digits] <= '9'; digits++) {
        number = number * 10 + (s[digits] - '0');
        // Stopping here keeps a long run of digits from overflowing; the value is then above any
        // possible message count and is refused below.
        if (number > 2147483647) break;
    }
    // Message numbers start at 1. For "2 BODY[]" the loop stops at the space with number 2, which
    // picks m_messages[1]; the rest of the arguments is not looked at.
    if (digits == 0 || number < 1 || number > m_messageCount)
        return Reply(tag, " NO no such message\r\n");
    const ZBytes& message = m_messages[number - 1];
    ZString head, tail;
    // The client reads exactly the announced number of bytes as the literal, so the size must be
    // that of the message appended below, without the ")" that follows it.
    ZString::Format(head, "* %d FETCH (BODY[] {%u}\r\n", int32_t(number), uint32_t(message.Size()));
    ZString::Format(tail, ")\r\n%s OK FETCH completed\r\n", tag.CStr());
    // The message is appended by length and not formatted as text, since it may hold zero bytes.
    ZBytesBuilder out;
    out.AppendData(head.CStr(), head.Length());
    out.Append(message);
    out.AppendData(tail.CStr(), tail.Length());
    return out.Take();
}
