// Chunked bodies, fed byte by byte and whole.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpChunked.h"

namespace {

// Collects the body in the std::string behind user and accepts every piece.
bool Append(const uint8_t* data, int32_t length, void* user) {
    static_cast<std::string*>(user)->append((const char*)data, size_t(length));
    return true;
}

TEST(ZHttpChunked, CasesByteByByteAndWhole) {
    struct {
        std::string input;
        int32_t result;
        const char* body;
    } cases[] = {
        {"1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\nNEXT", ZHttpChunkedReader::kDone,
         "abcdefghijklmnopqrstuvwxyz"},
        {"1g\r\nx\r\n0\r\n\r\n", ZHttpChunkedReader::kFailed, ""},
        {"3 \t;x\r\nabc\r\n0\r\nTrailer: y\r\n\r\n", ZHttpChunkedReader::kDone, "abc"},
        {"3\r\nabcX\r\n", ZHttpChunkedReader::kFailed, "abc"},
        {";\r\n", ZHttpChunkedReader::kFailed, ""},
        {"8000000000000000\r\n", ZHttpChunkedReader::kFailed, ""},
        {"5\r\nab", ZHttpChunkedReader::kMore, "ab"},
        {"1;" + std::string(1100, 'e') + "\r\n", ZHttpChunkedReader::kFailed, ""},
    };
    for (const auto& c : cases) {
        // One byte at a time makes the reader keep its state across calls in the middle of a size,
        // a line break or the data; the large step gives it everything at once.
        for (int step : {1, 1 << 20}) {
            ZHttpChunkedReader reader(0, 4096);
            std::string body;
            int32_t result = ZHttpChunkedReader::kMore, used = 0, total = 0;
            const uint8_t* d = (const uint8_t*)c.input.data();
            // The next call starts after the bytes the reader took, so input it leaves behind
            // would be offered again.
            for (size_t at = 0; at < c.input.size() && result == ZHttpChunkedReader::kMore;
                 at += size_t(used)) {
                int32_t n = int32_t(std::min<size_t>(size_t(step), c.input.size() - at));
                result = reader.Feed(d + at, n, Append, &body, &used);
                total += used;
            }
            EXPECT_EQ(result, c.result) << c.input.substr(0, 40) << " step " << step;
            EXPECT_EQ(body, c.body);
            if (result == ZHttpChunkedReader::kDone) {
                // A finished reader must not swallow the start of the next message; without one,
                // the input must be used up.
                bool next = c.input.substr(c.input.size() - 4) == "NEXT";
                EXPECT_EQ(c.input.substr(size_t(total)), next ? "NEXT" : "");
            }
        }
    }
    // 0xb is 11, one over the cap of 10, so the size line is already enough to fail.
    ZHttpChunkedReader capped(10, 4096);
    int32_t used = 0;
    std::string body;
    EXPECT_EQ(capped.Feed((const uint8_t*)"b\r\n", 3, Append, &body, &used),
              ZHttpChunkedReader::kFailed);
}

} // namespace
