// Finders of the colour description embedded in a file, applied to its
// decoded RGBA pixels after decoding. Each does nothing for null pixels,
// a size not above 0 or above 0x7fffffff pixels; failures are silent.
#pragma once

#include <cstdint>

class ZPngFile;

// APP2 ICC chunks in sequence order, else Exif ColorSpace 2 (Adobe RGB).
void ZApplyJpegColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height);
// iCCP, else cICP Display P3, else sRGB (nothing), else cHRM with gAMA.
void ZApplyPngColorProfile(const ZPngFile& png, uint8_t* pixels, int32_t width, int32_t height);
// The image resource 0x040F.
void ZApplyPsdColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                           int32_t height);
// Tag 34675 of the first IFD.
void ZApplyTiffColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height);
// The "ICCP" chunk.
void ZApplyWebpColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height);
