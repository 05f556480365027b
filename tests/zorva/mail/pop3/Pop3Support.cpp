#include "Pop3Support.h"

namespace pop3test {

std::string Text(const ZBytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
}

ZBytes Bytes(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size()));
}

bool Session::Send(const ZBytes& bytes) {
    return !bytes.IsNull() && socket.SendAll(bytes.Data(), size_t(bytes.Size()));
}

int Session::Read(int timeoutMs) {
    lastRaw.clear();
    int consumed = 0;
    int r = client.OnServerData(nullptr, 0, &consumed);
    uint8_t buf[16384];
    while (r == ZPOP3Client::kNeedMore) {
        int n = socket.Receive(buf, sizeof buf, timeoutMs);
        if (n <= 0) return ZPOP3Client::kFailed;
        lastRaw.append(reinterpret_cast<const char*>(buf), size_t(n));
        r = client.OnServerData(buf, n, &consumed);
    }
    return r;
}

Outcome Capture(const ZPOP3Client& client, int result) {
    return {result, client.State(),
            std::string(client.StatusText().CStr(), size_t(client.StatusText().Length())),
            Text(client.Body())};
}

std::string Describe(const Outcome& o) {
    return std::to_string(o.result) + "/" + std::to_string(o.state) + " [" + o.status + "] <" +
           o.body + ">";
}

namespace {

int Feed(ZPOP3Client& client, const std::string& text) {
    int consumed = 0;
    return client.OnServerData(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()),
                               &consumed);
}

} // namespace

void LogIn(ZPOP3Client& client) {
    Feed(client, "+OK ready\r\n");
    client.User("u");
    Feed(client, "+OK\r\n");
    client.Pass("p");
    Feed(client, "+OK\r\n");
}

Outcome FeedRetr(const std::string& reply, const std::vector<size_t>& cuts) {
    ZPOP3Client client;
    LogIn(client);
    client.Retr(1);
    size_t at = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(reply.size());
    int r = ZPOP3Client::kNeedMore;
    for (size_t end : ends) {
        r = Feed(client, reply.substr(at, end - at));
        at = end;
        if (r != ZPOP3Client::kNeedMore) break;
    }
    return Capture(client, r);
}

std::string CheckEverySplit(const std::string& reply) {
    Outcome whole = FeedRetr(reply, {});
    std::vector<size_t> bytewise;
    for (size_t cut = 1; cut < reply.size(); cut++) {
        bytewise.push_back(cut);
        Outcome o = FeedRetr(reply, {cut});
        if (!(o == whole)) return "cut at " + std::to_string(cut) + ": " + Describe(o);
    }
    Outcome o = FeedRetr(reply, bytewise);
    return o == whole ? "" : "byte by byte: " + Describe(o);
}

void Serve(ztest::Listener& listener, ZPOP3Server& server) {
    ztest::Socket s = listener.Accept(10000);
    if (!s.IsOpen()) return;
    ZBytes greeting = ZPOP3Server::Greeting();
    s.SendAll(greeting.Data(), size_t(greeting.Size()));
    uint8_t buf[4096];
    for (;;) {
        int n = s.Receive(buf, sizeof buf, 10000);
        if (n <= 0) return;
        ZBytes reply;
        int consumed = 0;
        int r = server.OnClientData(buf, n, &reply, &consumed);
        // One line per call: the rest of what was read waits in the engine.
        while (r == ZPOP3Server::kHandled || r == ZPOP3Server::kQuit) {
            s.SendAll(reply.Data(), size_t(reply.Size()));
            if (r == ZPOP3Server::kQuit) return;
            r = server.OnClientData(nullptr, 0, &reply, &consumed);
        }
        if (r != ZPOP3Server::kNeedMore) return;
    }
}

} // namespace pop3test
