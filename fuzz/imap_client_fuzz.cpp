// The IMAP client engine on arbitrary server data: never crashes or reads
// out of bounds, and the data cut into random pieces gives exactly the
// results of the whole feed. The first input byte seeds the cuts.
#include "ZFuzzPieces.h"
#include "ZIMAPClient.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int result;
    uint32_t state;
    std::string status;
    std::vector<std::string> lines;
    bool operator==(const Outcome& o) const {
        return result == o.result && state == o.state && status == o.status && lines == o.lines;
    }
};

// The command before each response: the n-th completed response picks it.
void Issue(ZIMAPClient& c, int n) {
    switch (n % 6) {
    case 0:
        c.Command("NOOP", nullptr);
        break;
    case 1:
        c.Login("u", "p");
        break;
    case 2:
        c.Authenticate("PLAIN", nullptr);
        break;
    case 3:
        c.Select("INBOX");
        break;
    case 4:
        c.Append("INBOX", nullptr, 5);
        break;
    default:
        c.Logout();
        break;
    }
}

std::vector<Outcome> Run(const uint8_t* data, size_t size, uint32_t seed) {
    ZIMAPClient c;
    std::vector<Outcome> outcomes;
    int completed = 0;
    size_t at = 0;
    while (at < size || seed == 0) {
        size_t piece = ZFuzzNextPiece(seed, size - at);
        int consumed = 0;
        int r = c.OnServerData(data + at, int(piece), &consumed);
        at += piece;
        while (r != ZIMAPClient::kNeedMore && r != ZIMAPClient::kLoggedOutResult) {
            Outcome o{r, c.State(), c.StatusText().CStr(), {}};
            for (int i = 0; i < c.UntaggedCount(); i++)
                o.lines.emplace_back(c.UntaggedLine(i).CStr(), size_t(c.UntaggedLine(i).Length()));
            outcomes.push_back(o);
            if (r == ZIMAPClient::kFailed) return outcomes;
            Issue(c, completed++);
            r = c.OnServerData(nullptr, 0, &consumed);
        }
        if (r == ZIMAPClient::kLoggedOutResult || !seed) break;
    }
    return outcomes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<Outcome> whole = Run(data + 1, size - 1, 0);
    std::vector<Outcome> split = Run(data + 1, size - 1, data[0] | 0x100u);
    if (!(whole == split)) abort();
    return 0;
}
