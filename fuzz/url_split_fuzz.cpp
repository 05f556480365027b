// Any reference splits into parts that recompose to the same bytes.
#include "ZUrl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZUrlParts parts;
    if (!ZUrl::SplitData(reinterpret_cast<const char*>(data), int32_t(size), &parts)) abort();
    ZString back = ZUrl::Compose(parts);
    if (size_t(back.Length()) != size || (size && memcmp(back.CStr(), data, size) != 0)) abort();
    return 0;
}
