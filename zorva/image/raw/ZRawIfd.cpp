/*
 * Collects the tags needed for raw decoding from the first directory of TIFF-structured data.
 * ZRawReadIfd takes the byte order from the first two bytes, bounds the whole entry table, then
 * decodes each 12-byte entry with Field and stores the known tags; absent ones keep the defaults
 * of ZRawIfd. The data must be non-null with at least 8 bytes, and must outlive the result, whose
 * strip fields point into it.
 */
#include "ZRawIfd.h"

#include "ZTiffIfd.h"

namespace {

ZRawField Field(const uint8_t* entry, bool be) {
    ZRawField f;
    f.type = ZTiffRead16(entry + 2, be);
    f.count = ZTiffRead32(entry + 4, be);
    f.field = entry + 8;
    // In big-endian data the bytes 00 08 00 00 are the SHORT 8; a 32-bit read would give
    // 0x00080000.
    f.value = f.type == 3 && f.count == 1 ? ZTiffRead16(entry + 8, be) : ZTiffRead32(entry + 8, be);
    return f;
}

// The first value at the field's offset, or fallback when outside the data.
uint32_t FirstAtOffset(const ZRawField& f, const uint8_t* data, int64_t length, bool be,
                       uint32_t fallback) {
    if (f.count == 1) return f.value;
    uint32_t size = f.type == 3 ? 2 : f.type == 4 ? 4 : 0;
    // The 64-bit sum keeps an offset near 2^32 from wrapping past the test.
    if (size == 0 || int64_t(f.value) + size > length) return fallback;
    return size == 2 ? ZTiffRead16(data + f.value, be) : ZTiffRead32(data + f.value, be);
}

} // namespace

bool ZRawReadIfd(const uint8_t* data, int64_t length, ZRawIfd* out) {
    bool be = !(data[0] == 'I' && data[1] == 'I');
    uint32_t at = ZTiffRead32(data + 4, be);
    if (at < 8 || int64_t(at) + 2 > length) return false;
    uint32_t n = ZTiffRead16(data + at, be);
    // A directory at 8 with 10 entries needs 8 + 2 + 120 = 130 bytes.
    if (n < 1 || n > 512 || int64_t(at) + 2 + 12 * int64_t(n) > length) return false;
    ZRawIfd r;
    r.bigEndian = be;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = data + at + 2 + 12 * i;
        ZRawField f = Field(entry, be);
        switch (ZTiffRead16(entry, be)) {
        case 256:
            r.width = f.value;
            break;
        case 257:
            r.height = f.value;
            break;
        case 258:
            r.bits = f.count == 1  ? f.value
                     : f.type == 3 ? FirstAtOffset(f, data, length, be, 8)
                                   : 8;
            break;
        case 259:
            r.compression = f.value;
            break;
        case 262:
            r.photometric = f.value;
            break;
        case 273:
            r.offsets = f;
            break;
        case 277:
            r.samples = f.value;
            break;
        case 279:
            r.counts = f;
            break;
        case 33422:
            if (f.count == 4)
                for (int k = 0; k < 4; ++k)
                    r.pattern[k] = f.field[k];
            break;
        case 50717:
            // The fallback 0 makes WhiteLevel in ZRawStrips.cpp estimate the level from the
            // samples.
            r.whiteLevel = FirstAtOffset(f, data, length, be, 0);
            break;
        default:
            break;
        }
    }
    *out = r;
    return true;
}
