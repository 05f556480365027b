/*
 * Recognises PSD and PSB data by signature and version, then reads the fixed 26-byte big-endian
 * header. ZPsdReadHeader sniffs first, fills a local header and copies it out once every range
 * check has passed, so a refused header leaves the caller's struct untouched.
 */
#include "ZImageEndian.h"
#include "ZPsd.h"

#include <cstring>

namespace {

constexpr int64_t kMaxFile = int64_t(1) << 30;

bool ValidMode(uint16_t mode) {
    return mode <= kZPsdCmyk || (mode >= kZPsdMultichannel && mode <= kZPsdLab);
}

} // namespace

bool ZPsdSniff(const uint8_t* data, int64_t length) {
    if (!data || length < 6 || length > kMaxFile || memcmp(data, "8BPS", 4) != 0) return false;
    uint16_t version = ZImageBe16(data + 4);
    return version == 1 || version == 2;
}

bool ZPsdReadHeader(const uint8_t* data, int64_t length, ZPsdHeader* out) {
    if (!ZPsdSniff(data, length) || length < 26) return false;
    for (int32_t i = 6; i < 12; i++)
        if (data[i] != 0) return false;
    ZPsdHeader h;
    h.version = ZImageBe16(data + 4);
    h.channels = ZImageBe16(data + 12);
    h.height = ZImageBe32(data + 14);
    h.width = ZImageBe32(data + 18);
    h.depth = ZImageBe16(data + 22);
    h.colourMode = ZImageBe16(data + 24);
    // Version 1 allows sides up to 30000, version 2 up to 300000.
    uint32_t maxSide = h.version == 1 ? 30000 : 300000;
    if (h.channels < 1 || h.channels > 56) return false;
    if (h.width == 0 || h.height == 0 || h.width > maxSide || h.height > maxSide) return false;
    if (h.depth != 1 && h.depth != 8 && h.depth != 16 && h.depth != 32) return false;
    if (!ValidMode(h.colourMode)) return false;
    // A null out makes the call a pure validity check.
    if (out) *out = h;
    return true;
}
