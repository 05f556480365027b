/*
 * Replays a RETR reply to logged-in client engines in different pieces and compares what comes
 * out. CheckEverySplit takes the outcome of the uncut reply as its reference, and FeedRetr builds
 * a new engine for each replay, so no buffered byte passes from one to the next. Capture copies
 * status and body into strings, so an Outcome outlives its engine.
 */
#include "Pop3Support.h"

namespace pop3test {

ZBytes Bytes(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size()));
}

Outcome Capture(const ZPOP3Client& client, int result) {
    return {result, client.State(),
            std::string(client.StatusText().CStr(), size_t(client.StatusText().Length())),
            Str(client.Body())};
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
    // The command bytes are dropped; the call is made to set the pending command for the next
    // reply.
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
    // With no cuts this leaves one piece, the whole reply; a cut at 3 of 10 gives bytes 0-2 and
    // 3-9.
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

} // namespace pop3test
