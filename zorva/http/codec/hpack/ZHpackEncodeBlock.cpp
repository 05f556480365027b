// Whole header blocks for the session: the buffer is sized for the worst
// case before the table is touched, so a block either fails up front or is
// encoded whole.
#include "ZHpackEncode.h"

#include <cstring>

namespace {

constexpr uint64_t kMaxIntegerOctets = 6; // a 32-bit value on any prefix

bool IsNamed(const ZString& name, const char* literal) {
    return name.Length() == int32_t(strlen(literal)) &&
           memcmp(name.CStr(), literal, size_t(name.Length())) == 0;
}

} // namespace

bool ZHpackMayIndex(const ZHttp2Header& h) {
    return !h.flag && !IsNamed(h.name, "authorization") &&
           !IsNamed(h.name, "proxy-authorization") && !IsNamed(h.name, "cookie") &&
           !IsNamed(h.name, "set-cookie");
}

bool ZHpackEncodeBlock(ZHpackTable* t, const ZHttp2Header* headers, uint32_t count, ZBytes* out,
                       uint32_t maxLength) {
    out->Clear();
    if (count > 0 && !headers) return false;
    uint64_t bound = 2 * kMaxIntegerOctets;
    for (uint32_t i = 0; i < count; i++)
        bound += 3 * kMaxIntegerOctets + uint64_t(headers[i].name.Length()) +
                 uint64_t(headers[i].value.Length());
    if (bound > uint64_t(ZBytesMaxSize) || bound > maxLength) return false;
    ZBytes block = ZBytes::WithSize(int32_t(bound), false);
    if (block.IsNull()) return false;
    uint8_t* buffer = block.WritableData();
    uint32_t length = 0;
    ZHpackEncodeSizeUpdate(t, buffer, uint32_t(bound), &length);
    for (uint32_t i = 0; i < count; i++)
        if (!headers[i].name.IsEmpty())
            ZHpackEncodeHeader(t, headers[i].name, headers[i].value, ZHpackMayIndex(headers[i]),
                               buffer, uint32_t(bound), &length);
    block.Truncate(length);
    *out = static_cast<ZBytes&&>(block);
    return true;
}
