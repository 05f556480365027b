// Whole-string conversions between ZString and ZWString over the ZUtf
// primitives; the result block is sized by a bound, then trimmed to length.
#include "ZString.h"
#include "ZUtf.h"
#include "ZWString.h"

ZWString ZWString::FromUtf8(const char* text, int32_t length) {
    ZWString result;
    // UTF-8 never needs more 16-bit units than it has bytes.
    if (!text || length <= 0 || length > ZWStringMaxLength || !result.Alloc(length)) return result;
    int32_t units = ZUtf::Utf8ToWideInto(result.m_text, text, length);
    if (units == 0)
        result.Reset();
    else
        result.CommitLength(units);
    return result;
}

void ZString::ToWide(ZWString& out) const {
    ZWString result = ZWString::FromUtf8(m_text, Length());
    out.Swap(result);
}

void ZWString::ToUtf8(ZString& out) const {
    ZString result;
    int64_t bound = ZUtf::WideToUtf8Bound(m_text, Length());
    if (bound > 0 && result.Alloc(int32_t(bound))) {
        int32_t bytes = ZUtf::WideToUtf8Into(result.WritableBuffer(0), m_text, Length());
        if (bytes == 0)
            result.Reset();
        else
            result.CommitLength(bytes);
    }
    out.Swap(result);
}
