// Chunked bodies split at every place the input chooses: the reader gives
// the same bytes and the same verdict as one whole feed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ZHttpChunked.h"

static bool Collect(const uint8_t* data, int32_t length, void* user) {
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), size_t(length));
    return true;
}

static int32_t Run(const uint8_t* data, size_t size, size_t split, std::string* out) {
    ZHttpChunkedReader reader(1 << 20, 4096);
    int32_t consumed = 0;
    ZHttpChunkedReader::Result r = reader.Feed(data, int32_t(split), Collect, out, &consumed);
    if (r != ZHttpChunkedReader::kMore) return r;
    r = reader.Feed(data + split, int32_t(size - split), Collect, out, &consumed);
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    size_t split = data[0] % size;
    std::string whole, parts;
    int32_t a = Run(data + 1, size - 1, 0, &whole);
    int32_t b = Run(data + 1, size - 1, split > size - 1 ? size - 1 : split, &parts);
    if (a != b || whole != parts) __builtin_trap();
    return 0;
}
