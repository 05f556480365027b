#include "ZImageDecodeParts.h"
#include "ZWebpChunks.h"

namespace {

constexpr uint32_t kMinProfileBytes = 128;
constexpr uint32_t kMaxProfileBytes = 16777216;

} // namespace

void ZApplyWebpColourProfile(const uint8_t* data, int32_t length, ZBytes* pixels, int32_t width,
                             int32_t height) {
    if (!data || length < 20 || !pixels || int64_t(width) * height > 0x7fffffff) return;
    ZWebpChunk icc;
    if (!ZWebpFindChunk(data, length, "ICCP", &icc)) return;
    if (icc.payloadOffset < 0 || icc.payloadSize < kMinProfileBytes ||
        icc.payloadSize > kMaxProfileBytes || int64_t(icc.payloadOffset) + icc.payloadSize > length)
        return;
    // Profile found: converting it waits for the ICC converter
    // (ZIccApplyProfile (data + icc.payloadOffset, icc.payloadSize, pixels,
    // width * height)).
}
