// The AV1 decoder on raw OBU streams. The first byte splits the input into
// configuration OBUs and the payload. A decoded image describes exactly its
// planes.
#include "ZAv1Decode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // Keep frames small: the default limit lets one frame take gigabytes.
    ZAv1MaxPixels = 1 << 20;
    int64_t configLength = data[0] < size - 1 ? data[0] : 0;
    const uint8_t* config = configLength ? data + 1 : nullptr;
    const uint8_t* payload = data + 1 + configLength;
    int64_t length = int64_t(size) - 1 - configLength;
    ZAv1Image image;
    if (!ZAv1Decode(payload, length, &image, config, configLength)) {
        if (image.width != 0 || image.planes[0].Size() != 0) abort();
        return 0;
    }
    int planes = image.monochrome ? 1 : 3;
    for (int p = 0; p < 3; p++) {
        int64_t expected = p < planes ? int64_t(image.planeWidth[p]) * image.planeHeight[p] * 2 : 0;
        if (image.planes[p].Size() != expected) abort();
    }
    if (image.width <= 0 || image.height <= 0 || image.planeWidth[0] != image.width) abort();
    return 0;
}
