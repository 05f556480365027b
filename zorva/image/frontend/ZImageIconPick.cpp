// Which icon entry to show. Entries are ranked by area, then bit count, as
// their PNG or bitmap header states (the directory's sizes otherwise); the
// picture then reports its own decoded size.
#include "ZIcoFile.h"
#include "ZImageDecodeParts.h"
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

// Limits the sizes taken from image headers, so that a damaged header cannot push its entry to the
// top.
constexpr int32_t kMaxRankedSide = 4096;

bool Plausible(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxRankedSide && h <= kMaxRankedSide;
}

int64_t Score(const ZIcoFile& ico, int32_t index, const ZIcoEntry& e) {
    int64_t w = e.width, h = e.height, bits = e.bitCount;
    ZBytes payload = ico.EntryBytes(index);
    const uint8_t* p = payload.Data();
    int32_t size = payload.Size();
    // 24 bytes reach the end of the width and height fields in the PNG header.
    if (size >= 24 && ZIsPngSignature(p, size)) {
        if (memcmp(p + 12, "IHDR", 4) == 0 && Plausible(ZImageBe32(p + 16), ZImageBe32(p + 20))) {
            w = ZImageBe32(p + 16);
            h = ZImageBe32(p + 20);
        }
        if (bits == 0) bits = 32;
    } else if (size >= 40 && ZImageLe32(p) >= 40 && ZImageLe32(p) <= uint32_t(size)) {
        // An icon bitmap's height counts the colour rows and the mask rows together, so 64 means a
        // 32-row picture. The sign only tells the row order.
        int64_t dw = int32_t(ZImageLe32(p + 4)), dh = int32_t(ZImageLe32(p + 8)) / 2;
        if (dh < 0) dh = -dh;
        if (Plausible(dw, dh)) {
            w = dw;
            h = dh;
        }
        if (bits == 0 && ZImageLe16(p + 14) != 0) bits = ZImageLe16(p + 14);
    }
    // For bit counts below 256 the area decides and the bits break ties: 48 x 48 at 8 bits scores
    // 589832, 32 x 32 at 32 bits 262176.
    return w * h * 256 + bits;
}

// The decoded picture must hold exactly its own size in pixels.
bool Decode(const ZIcoFile& ico, int32_t index, int32_t* width, int32_t* height, ZBytes* pixels) {
    int32_t w = 0, h = 0;
    ZBytes rgba = ico.DecodeEntryRgba(index, &w, &h);
    // The outputs are written only after this check, so a failed entry leaves them untouched for
    // the next attempt.
    if (!ZImageSizeAllowed(w, h) || rgba.Size() != int64_t(w) * h * 4) return false;
    *width = w;
    *height = h;
    *pixels = static_cast<ZBytes&&>(rgba);
    return true;
}

} // namespace

bool ZDecodeBestIcon(const uint8_t* data, int32_t length, int32_t* width, int32_t* height,
                     ZBytes* pixels) {
    ZIcoFile ico;
    if (!ico.Parse(data, length) || ico.Count() == 0) return false;
    int32_t best = -1;
    int64_t bestScore = 0;
    ZIcoEntry e;
    for (int32_t i = 0; ico.GetEntry(i, &e); i++) {
        int64_t score = Score(ico, i, e);
        // The first entry is taken whatever its score; on a tie the earlier one stays.
        if (best < 0 || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best >= 0 && Decode(ico, best, width, height, pixels)) return true;
    // The ranking trusts headers, so the winner may still fail to decode. The rest are then tried
    // in directory order, not by score.
    for (int32_t i = 0; i < ico.Count(); i++)
        if (i != best && Decode(ico, i, width, height, pixels)) return true;
    return false;
}
