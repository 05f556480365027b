// Parses arbitrary bytes; whatever parses must write and read back unchanged.
// The blocks the parser keeps for reuse go back after each input, so the
// leak check sees only what an input really lost.
#include "ZAlloc.h"
#include "ZJson.h"
#include "ZJsonBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(ZMalloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    ZJsonValue v;
    if (ZJsonValue::Parse(&v, text) == ZJsonValue::kOk) {
        uint64_t n = 0;
        char* once = ZJsonValue::Serialize(&v, &n);
        if (once) {
            ZJsonValue again;
            if (ZJsonValue::Parse(&again, once) != ZJsonValue::kOk) abort();
            uint64_t m = 0;
            char* twice = ZJsonValue::Serialize(&again, &m);
            if (!twice || m != n || memcmp(once, twice, n) != 0) abort();
            ZFree(twice);
            ZJsonValue::Free(&again);
            ZFree(once);
        }
        ZJsonValue::Free(&v);
    }
    ZFree(text);
    ZJsonReleaseKeptBlocks();
    return 0;
}
