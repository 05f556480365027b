// UTF-8 <-> UTF-16 conversions into ZString and ZWString, and the string
// classes' conversion members, all on the ZUtf converters.
#include "ZString.h"
#include "ZUtf.h"
#include "ZWString.h"

namespace ZUtf {

void WideToUtf8(ZString& out, const char16_t* units, int32_t byteLength) {
    ZString result;
    if (units && byteLength >= 2) {
        int32_t count = byteLength / 2;
        int64_t size = WideToUtf8Bound(units, count);
        if (size > 0 && size <= ZStringMaxLength && result.Alloc(static_cast<int32_t>(size))) {
            char* buf = result.WritableBuffer(static_cast<int32_t>(size));
            result.CommitLength(WideToUtf8Into(buf, units, count));
        }
    }
    if (result.IsEmpty()) result.Reset();
    out.Swap(result);
}

void Utf8ToWide(ZWString& out, const char* text, int32_t len) {
    ZWString result;
    // Every sequence yields at most as many units as it has bytes.
    if (text && len > 0 && len <= ZWStringMaxLength && result.Alloc(len)) {
        char16_t* buf = result.WritableBuffer(len);
        result.CommitLength(Utf8ToWideInto(buf, text, len));
    }
    if (result.IsEmpty()) result.Reset();
    out.Swap(result);
}

} // namespace ZUtf

void ZWString::FromUtf8(ZWString& out, const char* text, int32_t len) {
    ZUtf::Utf8ToWide(out, text, len);
}

void ZString::ToWide(ZWString& out) const {
    ZWString::FromUtf8(out, m_text, Length());
}

void ZWString::ToUtf8(ZString& out) const {
    ZUtf::WideToUtf8(out, m_text, Length() * 2); // at most 2 x ZWStringMaxLength
}
