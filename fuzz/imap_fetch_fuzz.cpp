// The FETCH line readers on arbitrary lines: never crash; a UID comes from
// the digits after "UID " before any literal; a literal's bytes are exactly
// the announced count found right after its closing brace; the items of a
// FETCH line lie inside the line.
#include "EMImapText.h"

#include <cstdlib>
#include <cstring>

namespace {

// Some "{digits}" in the text announces the body's size (leading zeros
// allowed) and is followed by exactly its bytes.
bool FollowsAnnouncement(const char* text, int32_t length, const ZBytes& body) {
    for (int32_t close = 0; close < length; close++) {
        if (text[close] != '}') continue;
        int32_t open = close - 1;
        while (open >= 0 && text[open] >= '0' && text[open] <= '9')
            open--;
        if (open < 0 || open == close - 1 || text[open] != '{') continue;
        uint64_t n = 0;
        for (int32_t i = open + 1; i < close && n <= 0xFFFFFFFFu; i++)
            n = n * 10 + uint64_t(text[i] - '0');
        if (n != uint64_t(body.Size())) continue;
        if (close + 1 + body.Size() <= length &&
            memcmp(text + close + 1, body.Data(), size_t(body.Size())) == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    ZString line = ZString::FromData(reinterpret_cast<const char*>(data), int32_t(size));
    uint32_t uid = 0;
    bool seen = false, flagged = false;
    bool found = EMProtocol::ParseFetchFlags(line, &uid, &seen, &flagged);
    if (found != (uid != 0)) abort();
    if (found && ZString::SearchData(line.CStr(), line.Length(), "UID ", 4) < 0 &&
        ZString::SearchData(line.CStr(), line.Length(), "uid ", 4) < 0)
        abort();
    ZBytes body = EMProtocol::ExtractBodyLiteral(line);
    if (body.Size() > 0 && !FollowsAnnouncement(line.CStr(), line.Length(), body)) abort();
    EMFetchItems items;
    bool read = EMProtocol::ParseFetchItems(line, &items);
    if (read && items.sequence == 0 && line.CStr()[0] != '0') abort();
    auto inside = [&line](int32_t at, int32_t length) {
        return at < 0 || (length >= 0 && int64_t(at) + length <= line.Length());
    };
    if (!inside(items.bodyAt, items.bodyLength) || !inside(items.headerAt, items.headerLength))
        abort();
    return 0;
}
