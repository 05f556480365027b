// The commands the in-process POP3 server answers.
#include "ZPOP3Server.h"

#include <cstring>

#include "ZBytesBuilder.h"
#include "ZPrintf.h"

namespace {

ZBytes Text(const char* text) {
    return ZBytes::FromData(text, uint32_t(strlen(text)));
}

// The comparison is exact; OnClientData has already put the command in upper case.
bool Is(const char* command, const char* name) {
    return strcmp(command, name) == 0;
}

// A line start of the stored message: its first byte, or a byte after CR LF.
bool LineStart(const uint8_t* data, int32_t at) {
    return at == 0 || (at >= 2 && data[at - 2] == '\r' && data[at - 1] == '\n');
}

} // namespace

// Handles a command before login. The caller presets *result to kHandled, so only QUIT has to
// change it, and a refused command leaves the state as it was.
ZBytes ZPOP3Server::Authorization(const char* command, const ZString& argument, int32_t* result) {
    if (Is(command, "USER")) {
        // The name is stored unchecked and gets the same "+OK" whatever it is; it is judged
        // together with the password in CheckPass. A second USER replaces the first.
        m_userName = argument;
        m_userGiven = true;
        return Text("+OK\r\n");
    }
    if (Is(command, "PASS")) {
        // A missing USER, a wrong name and a wrong password share one reply, so the client can't
        // tell which it was.
        if (!CheckPass(argument)) return Text("-ERR invalid login\r\n");
        m_state = kTransaction;
        return Text("+OK logged in\r\n");
    }
    if (Is(command, "QUIT")) {
        m_state = kClosed;
        *result = kQuit;
        return Text("+OK bye\r\n");
    }
    return Text("-ERR command not allowed\r\n");
}

bool ZPOP3Server::CheckPass(const ZString& argument) const {
    // Without the flag, a PASS sent before USER would be checked with an empty name as if the
    // client had given one.
    return m_userGiven && m_credentials.Accepts(m_userName.CStr(), m_userName.Length(),
                                                argument.CStr(), argument.Length());
}

bool ZPOP3Server::Live(int32_t number) const {
    // Message numbers start at 1 and the arrays at 0. The range test comes first so that the index
    // is valid. Numbers don't move after a deletion: once 2 is marked, message 3 is still 3.
    return number >= 1 && number <= m_messageCount && !m_marks[number - 1];
}

// Handles a command after login. Each command that names a message goes through Live before it
// touches the arrays, so a marked message is answered like one that doesn't exist.
ZBytes ZPOP3Server::Transaction(const char* command, int32_t number, int32_t* result) {
    char text[64];
    if (Is(command, "STAT")) return Stat();
    if (Is(command, "LIST")) {
        if (number == 0) return ListAll();
        if (!Live(number)) return Text("-ERR no such message\r\n");
        ZSnPrintf(text, sizeof text, "+OK %d %u\r\n", number,
                  uint32_t(m_messages[number - 1].Size()));
        return Text(text);
    }
    if (Is(command, "RETR")) {
        if (!Live(number)) return Text("-ERR no such message\r\n");
        return Retr(number);
    }
    if (Is(command, "DELE")) {
        if (!Live(number)) return Text("-ERR no such message\r\n");
        // Only the mark is set, the bytes stay in place; that is why RSET can bring the message
        // back by clearing the marks.
        m_marks[number - 1] = 1;
        return Text("+OK deleted\r\n");
    }
    if (Is(command, "RSET")) {
        memset(m_marks, 0, sizeof m_marks);
        return Text("+OK\r\n");
    }
    if (Is(command, "NOOP")) return Text("+OK\r\n");
    if (Is(command, "QUIT")) {
        m_state = kClosed;
        *result = kQuit;
        return Text("+OK bye\r\n");
    }
    return Text("-ERR unknown command\r\n");
}

ZBytes ZPOP3Server::Stat() const {
    int32_t count = 0;
    // The sum is 64 bits wide because up to 32 sizes of 32 bits each are added.
    int64_t octets = 0;
    for (int32_t i = 1; i <= m_messageCount; i++) {
        if (!Live(i)) continue;
        count++;
        // The stored size is counted, without the dots and line end that Retr may add when
        // sending; LIST reports the same figure.
        octets += m_messages[i - 1].Size();
    }
    char text[64];
    ZSnPrintf(text, sizeof text, "+OK %d %lld\r\n", count, (long long)octets);
    return Text(text);
}

ZBytes ZPOP3Server::ListAll() const {
    int32_t count = 0;
    for (int32_t i = 1; i <= m_messageCount; i++)
        count += Live(i) ? 1 : 0;
    char text[64];
    ZBytesBuilder out;
    // One buffer serves each line in turn: ZSnPrintf fills text while the arguments are evaluated,
    // before AppendData reads it, and its result is the length to append.
    out.AppendData(text, ZSnPrintf(text, sizeof text, "+OK %d messages\r\n", count));
    for (int32_t i = 1; i <= m_messageCount; i++) {
        // Skipped messages leave gaps in the numbers: with 2 of 3 marked, the lines are for 1 and
        // 3 under a count of 2.
        if (!Live(i)) continue;
        out.AppendData(
            text, ZSnPrintf(text, sizeof text, "%d %u\r\n", i, uint32_t(m_messages[i - 1].Size())));
    }
    out.AppendData(".\r\n", 3);
    return out.Take();
}

// The message with a dot doubled at the start of each line (lines end at
// CR LF, as the client reads them), CR LF added unless it ends with one,
// then the terminator line.
ZBytes ZPOP3Server::Retr(int32_t number) const {
    // The caller must have checked the number with Live. The work takes two passes: the first
    // counts the bytes to add so that the reply can be allocated once, the second writes them.
    const ZBytes& message = m_messages[number - 1];
    const uint8_t* data = message.Data();
    int32_t size = message.Size();
    char head[48];
    int32_t headLength = ZSnPrintf(head, sizeof head, "+OK %u octets\r\n", uint32_t(size));
    // An empty message doesn't end with CR LF either, so its body is sent as one empty line before
    // the terminator.
    bool endsWithCrLf = size >= 2 && data[size - 2] == '\r' && data[size - 1] == '\n';
    int64_t dots = 0;
    for (int32_t i = 0; i < size; i++)
        dots += data[i] == '.' && LineStart(data, i) ? 1 : 0;
    // For the six bytes ".a" CR LF ".b" the head takes 14 bytes, two dots are doubled and CR LF is
    // added: 14 + 6 + 2 + 2 + 3 = 27.
    int64_t total = headLength + size + dots + (endsWithCrLf ? 0 : 2) + 3;
    // A null result makes OnClientData put the whole session in the error state, not just refuse
    // this message.
    if (total > ZBytesMaxSize) return ZBytes();
    ZBytes reply = ZBytes::WithSize(int32_t(total), false);
    if (reply.IsNull()) return reply;
    uint8_t* out = reply.WritableData();
    memcpy(out, head, size_t(headLength));
    out += headLength;
    for (int32_t i = 0; i < size; i++) {
        // This test must stay the same as in the counting pass, or the writes would no longer
        // match the allocated size. It looks at the stored bytes, so a dot just inserted has no
        // influence on it.
        if (data[i] == '.' && LineStart(data, i)) *out++ = '.';
        *out++ = data[i];
    }
    if (!endsWithCrLf) {
        *out++ = '\r';
        *out++ = '\n';
    }
    memcpy(out, ".\r\n", 3);
    return reply;
}
