// UTF-8 <-> UTF-16 conversions into ZString and ZWString.
#include "ZString.h"
#include "ZUtf.h"
#include "ZWString.h"

namespace ZUtf {

void WideToUtf8(ZString& out, const uint16_t* units, int32_t byteLength) {
    ZString result;
    // An odd trailing byte is dropped: 5 bytes make 2 units.
    int32_t count = units && byteLength >= 2 ? byteLength / 2 : 0;
    int64_t size = WideToUtf8Bound(units, count);
    // A bound of 0 or -1 skips the conversion and leaves result empty.
    if (size > 0 && result.Alloc(static_cast<int32_t>(size))) {
        int32_t bytes = WideToUtf8Into(result.WritableBuffer(0), units, count);
        if (bytes == 0)
            result.Reset();
        else
            result.CommitLength(bytes);
    }
    // Reached on every path, so out loses its old text even when the allocation fails.
    out.Swap(result);
}

void Utf8ToWide(ZWString& out, const char* text, int32_t len) {
    ZWString result = ZWString::FromUtf8(text, len);
    out.Swap(result);
}

} // namespace ZUtf
