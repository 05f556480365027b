/*
 * Turns a scan into plain entropy-coded bytes, split at the restart markers, so that a bit reader
 * meets neither stuffing nor markers. One pass counts the markers to size the offset list, a
 * second copies the data and notes where each interval starts. Interval i ends where i + 1 starts.
 */
#include "ZJpegUnstuff.h"

#include <cstring>

namespace {

inline bool IsRestart(uint8_t b) {
    return b >= 0xD0 && b <= 0xD7;
}

// The next 0xFF at or after `from`, or `length`. Entropy-coded data holds
// few of them, so the search runs at memchr's speed.
inline int32_t NextFf(const uint8_t* bytes, int32_t from, int32_t length) {
    const void* ff = memchr(bytes + from, 0xFF, size_t(length - from));
    return ff ? int32_t(static_cast<const uint8_t*>(ff) - bytes) : length;
}

// An upper bound: markers beyond the point where unstuffing stops are counted too.
int32_t CountRestarts(const uint8_t* bytes, int32_t length) {
    int32_t count = 0;
    for (int32_t i = NextFf(bytes, 0, length); i + 1 < length; i = NextFf(bytes, i + 1, length))
        if (IsRestart(bytes[i + 1])) count++;
    return count;
}

} // namespace

void ZJpegIntervals::Range(int32_t i, uint32_t* begin, uint32_t* end) const {
    // An interval that does not exist reads as empty, so the decoder runs out of data there.
    if (i < 0 || i >= count) {
        *begin = *end = 0;
        return;
    }
    const uint32_t* o = reinterpret_cast<const uint32_t*>(offsets.Data());
    *begin = o[i];
    *end = o[i + 1];
}

// 12 FF 00 34 FF D0 56 becomes 12 FF 34 56 with offsets 0, 3, 4. The result is at least 1 unless
// memory fails.
int32_t ZJpegUnstuffScan(const uint8_t* bytes, int32_t length, ZJpegIntervals* out) {
    if (length < 0) length = 0;
    int32_t markers = CountRestarts(bytes, length);
    int32_t count = markers + 1;
    // Unstuffing never lengthens the data, so the input's length is enough.
    ZBytes data = ZBytes::WithSize(length > 0 ? length : 1, false);
    ZBytes offsets = ZBytes::WithSize((count + 1) * 4, false);
    if (data.IsNull() || offsets.IsNull()) return 0;
    uint8_t* d = data.WritableData();
    uint32_t* o = reinterpret_cast<uint32_t*>(offsets.WritableData());
    o[0] = 0;
    int32_t used = 0, next = 1;
    for (int32_t i = 0; i < length;) {
        // The bytes up to the next 0xFF go over as they are.
        int32_t ff = NextFf(bytes, i, length);
        memcpy(d + used, bytes + i, size_t(ff - i));
        used += ff - i;
        if (ff + 1 >= length) break;
        uint8_t after = bytes[ff + 1];
        if (after == 0x00) {
            d[used++] = 0xFF;
            i = ff + 2;
        } else if (after == 0xFF) {
            i = ff + 1; // the first of two is fill
        } else if (IsRestart(after) && next <= markers) {
            o[next++] = uint32_t(used);
            i = ff + 2;
        } else {
            // Any other marker ends the scan.
            break;
        }
    }
    // Closes the last interval and leaves those never reached empty.
    while (next <= count)
        o[next++] = uint32_t(used);
    data.Truncate(uint32_t(used));
    out->data = static_cast<ZBytes&&>(data);
    out->offsets = static_cast<ZBytes&&>(offsets);
    out->count = count;
    return count;
}
