/*
 * Decides from the leading ftyp box whether a buffer is of the AVIF or the wider HEIF family,
 * running one shared search per brand name.
 */
#include "ZAvifBrand.h"
#include "ZImageEndian.h"

#include <cstring>

namespace {

constexpr int64_t kMaxFile = int64_t(1) << 30;

} // namespace

bool ZAvifHasBrand(const uint8_t* data, int64_t length, const char* brand) {
    if (!data || !brand || length < 16 || length > kMaxFile || memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    uint32_t size = ZImageBe32(data);
    if (size == 1) return false; // a 64-bit size
    // A size of 0, below 16 or past the buffer makes the search run to the end of the buffer.
    int64_t box = size == 0 || size < 16 || size > length ? length : size;
    if (memcmp(data + 8, brand, 4) == 0) return true;
    // Compatible brands follow the major brand and minor version: a 24-byte box holds two, at 16
    // and 20.
    for (int64_t at = 16; at + 4 <= box; at += 4)
        if (memcmp(data + at, brand, 4) == 0) return true;
    return false;
}

bool ZAvifHasAvifBrand(const uint8_t* data, int64_t length) {
    return ZAvifHasBrand(data, length, "avif") || ZAvifHasBrand(data, length, "avis");
}

bool ZAvifHasHeifBrand(const uint8_t* data, int64_t length) {
    static const char* const kBrands[] = {"avif", "avis", "heic", "heix", "mif1", "miaf", "msf1"};
    for (const char* brand : kBrands)
        if (ZAvifHasBrand(data, length, brand)) return true;
    return false;
}
