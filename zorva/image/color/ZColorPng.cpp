// PNG colour chunks in their order of precedence: iCCP, cICP, sRGB, cHRM.
#include "ZColorFinderLimits.h"
#include "ZColorManagement.h"
#include "ZColorProfileFinders.h"
#include "ZInflate.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) {
    // Widening before the shift matters: a top byte of 0x80 or more would overflow a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// True when an iCCP chunk passed its checks (applied or not).
bool ApplyIccp(const ZPngFile& png, uint8_t* pixels, int64_t n) {
    const ZPngChunk* c = png.FindChunk("iCCP");
    if (!c || c->data.Size() < 4) return false;
    const uint8_t* d = c->data.Data();
    int32_t size = c->data.Size();
    // The profile name must end within the first 80 bytes, or within the chunk if that is shorter.
    const void* zero = memchr(d, 0, size_t(size < 80 ? size : 80));
    if (!zero) return false;
    // The method byte follows the terminator: with a three-letter name the zero is at 3, the
    // method at 4 and the zlib stream at 5.
    int32_t method = int32_t(static_cast<const uint8_t*>(zero) - d) + 1;
    if (method + 1 >= size || d[method] != 0) return false;
    ZBytes profile = ZInflateZlib(d + method + 1, size - method - 1, kZIccMaxBytes);
    if (profile.Size() >= kZIccMinBytes)
        ZIccApplyProfile(profile.Data(), profile.Size(), pixels, n);
    return true;
}

double Gamma(const ZPngFile& png) {
    const ZPngChunk* g = png.FindChunk("gAMA");
    if (!g || g->data.Size() < 4) return -1;
    uint32_t v = Be32(g->data.Data());
    // The -1 makes ZColorApplyPrimaries use the sRGB curve; values around 45455, close to 1 / 2.2,
    // get it too. Otherwise 50000 gives a decoding gamma of 2.0.
    if (v < 10000 || v > 1000000 || (v >= 44500 && v <= 46500)) return -1;
    return 100000.0 / v;
}

} // namespace

void ZApplyPngColorProfile(const ZPngFile& png, uint8_t* pixels, int32_t width, int32_t height) {
    int64_t n = ZColorPixelCount(pixels, width, height);
    if (n == 0 || ApplyIccp(png, pixels, n)) return;
    const ZPngChunk* cicp = png.FindChunk("cICP");
    if (cicp && cicp->data.Size() >= 4) {
        const uint8_t* d = cicp->data.Data();
        // Only primaries 12 with these transfer codes are converted; other values fall through to
        // the sRGB and cHRM chunks.
        if (d[0] == 12 && (d[1] == 1 || d[1] == 6 || d[1] == 13)) {
            ZColorDisplayP3ToSrgb(pixels, n);
            return;
        }
    }
    if (png.FindChunk("sRGB")) return;
    const ZPngChunk* chrm = png.FindChunk("cHRM");
    if (!chrm || chrm->data.Size() < 32) return;
    double v[8];
    // Values are stored times 100000, so 31270 is 0.3127. White, red, green, blue is also the
    // parameter order below.
    for (int i = 0; i < 8; ++i)
        v[i] = Be32(chrm->data.Data() + 4 * i) / 100000.0;
    ZColorApplyPrimaries(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], Gamma(png), pixels, n);
}
