// The POP3 client engine on arbitrary server data: never crashes or reads
// out of bounds, and the data cut into random pieces gives exactly the
// results of the whole feed. The first input byte seeds the cuts.
#include "ZFuzzPieces.h"
#include "ZPOP3Client.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int result;
    uint32_t state;
    std::string status;
    std::string body;
    bool operator==(const Outcome& o) const {
        return result == o.result && state == o.state && status == o.status && body == o.body;
    }
};

// The command before each reply: the n-th completed reply picks it.
void Issue(ZPOP3Client& c, int n) {
    switch (n % 9) {
    case 0:
        c.User("u");
        break;
    case 1:
        c.Auth("PLAIN", nullptr);
        break;
    case 2:
        c.Pass("p");
        break;
    case 3:
        c.Retr(1);
        break;
    case 4:
        c.List();
        break;
    case 5:
        c.Capa();
        break;
    case 6:
        c.Uidl();
        break;
    case 7:
        c.Top(1, 0);
        break;
    default:
        c.Quit();
        break;
    }
}

std::vector<Outcome> Run(const uint8_t* data, size_t size, uint32_t seed) {
    ZPOP3Client c;
    std::vector<Outcome> outcomes;
    int completed = 0;
    size_t at = 0;
    while (at < size || seed == 0) {
        size_t piece = ZFuzzNextPiece(seed, size - at);
        int consumed = 0;
        int r = c.OnServerData(data + at, int(piece), &consumed);
        at += piece;
        while (r != ZPOP3Client::kNeedMore && r != ZPOP3Client::kClosedResult) {
            const ZString& s = c.StatusText();
            const ZBytes& b = c.Body();
            outcomes.push_back(
                {r, c.State(), std::string(s.CStr(), size_t(s.Length())),
                 std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Size()))});
            if (r == ZPOP3Client::kFailed) return outcomes;
            Issue(c, completed++);
            r = c.OnServerData(nullptr, 0, &consumed);
        }
        if (r == ZPOP3Client::kClosedResult || !seed) break;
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
