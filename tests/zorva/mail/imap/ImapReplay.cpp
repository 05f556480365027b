/*
 * Runs a recorded conversation through a client and checks that the cutting of the bytes does not
 * matter. Replay joins the responses, issues the commands and has Capture record each result.
 * CheckEverySplit compares such lists with that of an uncut run and uses Describe to print a
 * difference.
 */
#include "ImapReplay.h"

namespace imaptest {

Outcome Capture(const ZIMAPClient& client, int result) {
    Outcome o{result, client.State(), client.StatusText().CStr(), {}};
    for (int i = 0; i < client.UntaggedCount(); i++) {
        const ZString& line = client.UntaggedLine(i);
        // The explicit length keeps NUL bytes within a line.
        o.lines.emplace_back(line.CStr(), size_t(line.Length()));
    }
    return o;
}

std::string Describe(const std::vector<Outcome>& outcomes) {
    std::string s;
    for (const Outcome& o : outcomes) {
        s += std::to_string(o.result) + "/" + std::to_string(o.state) + " [" + o.status + "]";
        for (const std::string& l : o.lines)
            s += " <" + l + ">";
        s += "\n";
    }
    return s;
}

std::vector<Outcome> Replay(const std::vector<Step>& steps, const std::vector<size_t>& cuts) {
    ZIMAPClient client;
    size_t next = 0;
    auto issue = [&] {
        if (next < steps.size() && steps[next].send) steps[next].send(client);
        // Counts on even when a step has no command, so steps and responses stay paired.
        next++;
    };
    std::string all;
    for (const Step& s : steps)
        all += s.response;
    std::vector<Outcome> outcomes;
    issue();
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(all.size());
    for (size_t end : ends) {
        int consumed = 0;
        int r = client.OnServerData(reinterpret_cast<const uint8_t*>(all.data()) + from,
                                    int(end - from), &consumed);
        from = end;
        // One piece can complete several responses; without this loop the uncut feed would give a
        // single outcome.
        while (r != ZIMAPClient::kNeedMore && r != ZIMAPClient::kLoggedOutResult) {
            outcomes.push_back(Capture(client, r));
            // Nothing more is fed after a failure.
            if (r == ZIMAPClient::kFailed) return outcomes;
            issue();
            r = client.OnServerData(nullptr, 0, &consumed);
        }
    }
    return outcomes;
}

std::string CheckEverySplit(const std::vector<Step>& steps) {
    std::vector<Outcome> whole = Replay(steps, {});
    size_t size = 0;
    for (const Step& s : steps)
        size += s.response.size();
    std::vector<size_t> bytewise;
    // Each cut replays everything with a new client, so the cost grows with the square of the
    // size.
    for (size_t i = 1; i < size; i++) {
        bytewise.push_back(i);
        std::vector<Outcome> split = Replay(steps, {i});
        if (!(split == whole))
            return "cut at " + std::to_string(i) + ":\n" + Describe(split) + "whole:\n" +
                   Describe(whole);
    }
    std::vector<Outcome> bytes = Replay(steps, bytewise);
    if (!(bytes == whole))
        return "byte by byte:\n" + Describe(bytes) + "whole:\n" + Describe(whole);
    return "";
}

} // namespace imaptest
