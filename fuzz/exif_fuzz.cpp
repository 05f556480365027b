// Exif readers on arbitrary bytes: as a JPEG, as a TIFF, and the raw
// preview search; a preview found always starts FF D8 and lies in the input.
#include "ZExifInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ZExifInfo info;
    if (info.ParseJpeg(data, int64_t(size))) info.ColorSpace();
    if (info.ParseTiff(data, int64_t(size))) info.ColorSpace();
    ZBytes preview;
    if (ZExifFindRawPreview(data, int64_t(size), &preview)) {
        if (preview.Size() < 2 || preview.Size() > int64_t(size)) abort();
        if (preview.Data()[0] != 0xFF || preview.Data()[1] != 0xD8) abort();
    }
    return 0;
}
