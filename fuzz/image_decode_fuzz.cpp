// The decode front end on arbitrary bytes, with the first byte choosing the
// hint: a result always passes the RGBA checks.
#include "ZImageDecode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    static const char* const kHints[] = {"", ".tga", ".ico", ".psd", ".cr2", ".svg"};
    int32_t w = 0, h = 0;
    ZBytes px;
    if (ZDecodeImageRgba(data + 1, uint32_t(size - 1), ZString::FromCString(kHints[data[0] % 6]),
                         &w, &h, &px) &&
        !ZCheckRgbaResult(px, w, h))
        abort();
    return 0;
}
