// Brand tests on the file type box that leads ISO media files.
#pragma once

#include <cstdint>

// 16 bytes to 1 GiB, bytes 4-7 "ftyp", and `brand` (4 characters) as the
// major brand or among the compatible brands of the box.
bool ZAvifHasBrand(const uint8_t* data, int64_t length, const char* brand);
// The brand "avif", else "avis".
bool ZAvifHasAvifBrand(const uint8_t* data, int64_t length);
// Any of "avif", "avis", "heic", "heix", "mif1", "miaf", "msf1", in that order.
bool ZAvifHasHeifBrand(const uint8_t* data, int64_t length);
