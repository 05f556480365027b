// Replays a recorded IMAP conversation into a fresh client engine, cut into
// pieces at given offsets, and lists every result other than "need more"
// with what the engine then shows. Equal lists for different cuts mean the
// engine's results do not depend on how the bytes arrive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZTestText.h"

namespace imaptest {

// One response unit (greeting, continuation or tagged response) and the
// command the client sends before it arrives (none for the greeting).
struct Step {
    std::function<ZBytes(ZIMAPClient&)> send;
    std::string response;
};

struct Outcome {
    int result;
    uint32_t state;
    std::string status;
    std::vector<std::string> lines;
    bool operator==(const Outcome& o) const {
        return result == o.result && state == o.state && status == o.status && lines == o.lines;
    }
};

Outcome Capture(const ZIMAPClient& client, int result);
std::string Describe(const std::vector<Outcome>& outcomes);

// Feeds the concatenated responses cut at the given offsets (ascending);
// after each completed response the next step's command is issued and the
// engine is asked again with no new bytes.
std::vector<Outcome> Replay(const std::vector<Step>& steps, const std::vector<size_t>& cuts);
// Every offset from 1 to size - 1 as a single cut, and one byte at a time:
// each must give the same outcomes as the whole feed; returns the first
// offending description, or empty.
std::string CheckEverySplit(const std::vector<Step>& steps);

using ztest::Str;

} // namespace imaptest
