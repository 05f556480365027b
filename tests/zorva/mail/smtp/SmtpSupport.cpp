/*
 * Connects the SMTP engines, which work on bytes in memory, to real sockets, and supplies the
 * messages and the expected form the tests compare with. Both socket loops collect input in a
 * pending string, hand over what is complete and keep the rest for the next turn.
 */
#include "SmtpSupport.h"

#include "ZSMTPClient.h"

namespace smtptest {

ZBytes Bytes(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size()));
}

const std::vector<std::string>& StuffingCases() {
    static const std::vector<std::string> cases = {
        ".",
        "..",
        "\n.\n",
        "\r.\r\n",
        "no final line end",
        "",
        "Subject: t\r\n\r\n.\r\n..\r\n.x\r\nend\r\n",
        "a\r\n.\r\n.\r\nb",
        "\r\n",
        "bare\r\rcr\r\n.\rx\n\n.",
    };
    return cases;
}

std::string Normalised(const std::string& m) {
    std::string out;
    for (size_t i = 0; i < m.size(); i++) {
        if (m[i] == '\r') {
            out += "\r\n";
            // Takes the LF of a CR LF along with its CR, so the pair gives one line end: "\r\r\n"
            // becomes two, not three.
            if (i + 1 < m.size() && m[i + 1] == '\n') i++;
        } else if (m[i] == '\n') {
            out += "\r\n";
        } else {
            out += m[i];
        }
    }
    // An empty message also gets a line end and becomes "\r\n".
    if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
    return out;
}

Reply ReadReply(ztest::Socket& socket, std::string& pending, int timeoutMs) {
    Reply reply;
    for (;;) {
        uint16_t code = 0;
        int32_t count = 0, consumed = 0;
        ZString lines[32];
        if (ZSMTPClient::ParseReply(reinterpret_cast<const uint8_t*>(pending.data()),
                                    int32_t(pending.size()), &code, lines, 32, &count, &consumed)) {
            reply.code = code;
            // count is the number of lines in the reply and can be larger than the 32 slots, so
            // both limits are needed.
            for (int32_t i = 0; i < count && i < 32; i++)
                reply.lines.emplace_back(lines[i].CStr(), size_t(lines[i].Length()));
            reply.raw = pending.substr(0, size_t(consumed));
            // What follows the reply belongs to the next one. The caller therefore passes the same
            // pending string for as long as it uses the socket.
            pending.erase(0, size_t(consumed));
            return reply;
        }
        uint8_t buf[4096];
        int n = socket.Receive(buf, sizeof buf, timeoutMs);
        if (n <= 0) return reply;
        pending.append(reinterpret_cast<const char*>(buf), size_t(n));
    }
}

bool Send(ztest::Socket& socket, const ZBytes& bytes) {
    // A null ZBytes is how a line builder refuses its input; it fails here without a byte being
    // sent.
    return !bytes.IsNull() && socket.SendAll(bytes.Data(), size_t(bytes.Size()));
}

void Serve(ztest::Listener& listener, ZSMTPServer& server) {
    ztest::Socket s = listener.Accept(10000);
    if (!s.IsOpen()) return;
    ZBytes greeting = server.Greeting();
    s.SendAll(greeting.Data(), size_t(greeting.Size()));
    std::string pending;
    uint8_t buf[16384];
    while (server.State() != ZSMTPServer::kClosed) {
        int n = s.Receive(buf, sizeof buf, 10000);
        if (n <= 0) return;
        pending.append(reinterpret_cast<const char*>(buf), size_t(n));
        // Takes in as many whole lines as have arrived. With "QUIT\r\nNO" pending, end is 4, the
        // engine gets 6 bytes and "NO" waits for its line end.
        size_t end = pending.rfind("\r\n");
        if (end == std::string::npos) continue;
        ZBytes replies;
        bool ok = server.OnClientData(reinterpret_cast<const uint8_t*>(pending.data()),
                                      int32_t(end + 2), &replies);
        pending.erase(0, end + 2);
        // Sent before ok is looked at, so replies that come along with a failure still reach the
        // client.
        if (replies.Size() > 0) s.SendAll(replies.Data(), size_t(replies.Size()));
        if (!ok) return;
    }
}

} // namespace smtptest
