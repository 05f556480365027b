// Coefficient tokens of one block (RFC 6386's token tree, categories and
// bands), dequantised as they are read.
#include "ZVp8Blocks.h"
#include "ZVp8Tables.h"

namespace {

constexpr int32_t kEob = 11;
constexpr int32_t kCat1 = 5;
constexpr int32_t kCategoryBase[6] = {5, 7, 11, 19, 35, 67};

int32_t TokenValue(ZVp8BoolDecoder* d, int32_t token) {
    if (token < kCat1) return token;
    int32_t extra = 0;
    for (const uint8_t* p = kZVp8Pcat[token - kCat1]; *p; p++)
        extra = extra * 2 + d->ReadBit(*p);
    return kCategoryBase[token - kCat1] + extra;
}

} // namespace

int32_t ZVp8ReadBlockCoefficients(ZVp8BoolDecoder* d, const uint8_t (*probs)[3][11],
                                  int32_t context, int32_t first, int32_t dcFactor,
                                  int32_t acFactor, int16_t out[16]) {
    int32_t end = first;
    bool afterZero = false;
    for (int32_t n = first; n < 16; n++) {
        const uint8_t* p = probs[kZVp8CoeffBands[n]][context];
        // No end of block right after a zero token: the walk starts past it.
        int32_t i = afterZero ? 2 : 0;
        while ((i = kZVp8CoeffTree[i + d->ReadBit(p[i >> 1])]) > 0) {
        }
        int32_t token = -i;
        if (token == kEob) return end;
        int32_t v = TokenValue(d, token);
        afterZero = v == 0;
        context = v == 0 ? 0 : v == 1 ? 1 : 2;
        end = n + 1;
        if (v == 0) continue;
        if (d->ReadBit(128)) v = -v;
        out[kZVp8Zigzag[n]] = int16_t(v * (n > 0 ? acFactor : dcFactor));
    }
    return end;
}
