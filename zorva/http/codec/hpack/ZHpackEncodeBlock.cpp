// Whole header blocks for the session: the buffer is sized for the worst
// case before the table is touched, so a block either fails up front or is
// encoded whole.
#include "ZHpackEncode.h"

#include "ZHpackBytes.h"
#include "ZHpackEncodeField.h"

namespace {

constexpr uint64_t kMaxIntegerOctets = 6; // a 32-bit value on any prefix

bool IsNamed(const ZString& name, const char* literal, uint32_t length) {
    return ZHpackSameBytes(name.CStr(), literal, length);
}

// Called for every field: the length picks the one name to compare.
bool IsNeverIndexedName(const ZString& name) {
    switch (name.Length()) {
    case 6:
        return IsNamed(name, "cookie", 6);
    case 10:
        return IsNamed(name, "set-cookie", 10);
    case 13:
        return IsNamed(name, "authorization", 13);
    case 19:
        return IsNamed(name, "proxy-authorization", 19);
    default:
        return false;
    }
}

// The same four names by their static index ("authorization" 23, "cookie"
// 32, "proxy-authorization" 49, "set-cookie" 55): the block loop has the
// index from its lookup and need not compare the name again.
constexpr uint64_t kNeverIndexedStatic =
    uint64_t(1) << 23 | uint64_t(1) << 32 | uint64_t(1) << 49 | uint64_t(1) << 55;

bool MayIndex(const ZHttp2Header& h, uint32_t staticName) {
    return !h.flag && !(kNeverIndexedStatic >> staticName & 1);
}

} // namespace

bool ZHpackMayIndex(const ZHttp2Header& h) {
    return !h.flag && !IsNeverIndexedName(h.name);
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
    ZHpackOut at{buffer, uint32_t(bound), 0};
    ZHpackEncodeSizeUpdate(t, buffer, uint32_t(bound), &at.length);
    if (!t->index) ZHpackTable::EnableIndex(t);
    for (uint32_t i = 0; i < count; i++) {
        const ZHttp2Header& h = headers[i];
        if (h.name.IsEmpty()) continue;
        ZHpackMatch m = ZHpackFind::Field(t, h.name, h.value);
        ZHpackWrite::Field(t, m, h.name, h.value, MayIndex(h, m.staticName), &at);
    }
    block.Truncate(at.length);
    *out = static_cast<ZBytes&&>(block);
    return true;
}
