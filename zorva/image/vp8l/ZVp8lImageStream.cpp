// Transforms around the main image. The inverse transforms run on batches
// of rows as the main image is decoded, in a small buffer that stays in
// the cache, and hand each batch on; the decoded pixels themselves stay
// as they are, since later back-references copy them.
#include "ZAlloc.h"
#include "ZImageLimits.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lPixel.h"
#include "ZVp8lTransform.h"

#include <cstring>

namespace {

constexpr int32_t kMaxTransforms = 4;
constexpr int32_t kBatchRows = 16;

int32_t IndexBits(int32_t paletteSize) {
    return paletteSize <= 2 ? 3 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 1 : 0;
}

// Each palette entry after the first is stored as a difference.
void AccumulatePalette(uint32_t* p, int32_t n) {
    for (int32_t i = 1; i < n; i++)
        p[i] = ZVp8lAddPixels(p[i], p[i - 1]);
}

// Reads one transform's parameters and data; `width` becomes the width the
// following data is coded at.
bool ReadTransform(ZBitReader* r, int32_t* width, int32_t height, ZVp8lTransform* t) {
    t->type = int32_t(r->ReadBits(2));
    t->width = *width;
    if (t->type == kZVp8lPredictor || t->type == kZVp8lColourTransform) {
        t->sizeBits = int32_t(r->ReadBits(3)) + 2;
        t->blockColumns = ZVp8lCeilShift(*width, t->sizeBits);
        t->blockRows = ZVp8lCeilShift(height, t->sizeBits);
        t->data = ZVp8lDecodeEntropyImage(r, t->blockColumns, t->blockRows, false, nullptr, 0);
        return t->data != nullptr;
    }
    if (t->type == kZVp8lSubtractGreen) return true;
    t->paletteSize = int32_t(r->ReadBits(8)) + 1;
    t->data = ZVp8lDecodeEntropyImage(r, t->paletteSize, 1, false, nullptr, 0);
    if (!t->data) return false;
    AccumulatePalette(t->data, t->paletteSize);
    t->sizeBits = IndexBits(t->paletteSize);
    *width = ZVp8lCeilShift(*width, t->sizeBits);
    return true;
}

// The rows between the decoder and the sink.
struct Batches {
    const ZVp8lTransform* transforms = nullptr;
    int32_t count = 0;
    int32_t width = 0;          // the picture's
    int32_t codedWidth = 0;     // the main image's
    uint32_t* buffer = nullptr; // kBatchRows rows of `width`
    uint32_t* above = nullptr;  // the predictor's output of the row before the batch
    int32_t done = 0;           // rows handed on
    ZVp8lRowSink sink = {};

    bool Allocate() {
        int64_t pixels = int64_t(width) * (kBatchRows + 1);
        buffer = static_cast<uint32_t*>(ZMalloc(uint64_t(pixels) * 4));
        above = buffer ? buffer + int64_t(width) * kBatchRows : nullptr;
        return buffer != nullptr;
    }

    // Rows done..end-1 of the decoded pixels, batch by batch.
    bool Hand(const uint32_t* decoded, int32_t ringRows, int32_t end) {
        while (done < end) {
            int32_t n = end - done < kBatchRows ? end - done : kBatchRows;
            for (int32_t r = 0; r < n; r++)
                memcpy(buffer + int64_t(r) * width,
                       decoded + int64_t((done + r) % ringRows) * codedWidth,
                       size_t(codedWidth) * 4);
            for (int32_t i = count - 1; i >= 0; i--) {
                const ZVp8lTransform& t = transforms[i];
                ZVp8lInverseRows(t, done, n, buffer, width, above);
                if (t.type == kZVp8lPredictor)
                    memcpy(above, buffer + int64_t(n - 1) * width, size_t(t.width) * 4);
            }
            if (!sink.rows(sink.context, buffer, width, done, done + n)) return false;
            done += n;
        }
        return true;
    }

    static bool RowsDone(void* context, const uint32_t* pixels, int32_t ringRows, int32_t end) {
        return static_cast<Batches*>(context)->Hand(pixels, ringRows, end);
    }
};

} // namespace

bool ZVp8lDecodeImageStream(ZBitReader* reader, int32_t width, int32_t height,
                            const uint8_t* payload, int32_t payloadSize, const ZVp8lRowSink& sink) {
    if (!ZImageSizeAllowed(width, height)) return false;
    ZVp8lTransform transforms[kMaxTransforms] = {};
    int32_t count = 0, seen = 0, codedWidth = width;
    bool ok = true;
    while (ok && reader->ReadBits(1)) {
        if (count == kMaxTransforms) {
            ok = false;
            break;
        }
        ZVp8lTransform* t = &transforms[count++];
        ok = ReadTransform(reader, &codedWidth, height, t) && !(seen & (1 << t->type));
        seen |= 1 << t->type;
    }
    Batches batches;
    batches.transforms = transforms;
    batches.count = count;
    batches.width = width;
    batches.codedWidth = codedWidth;
    batches.sink = sink;
    ok = ok && batches.Allocate();
    ZVp8lProgress progress = {&Batches::RowsDone, &batches};
    uint32_t* pixels = nullptr;
    if (ok)
        pixels = ZVp8lDecodeEntropyImage(reader, codedWidth, height, true, payload, payloadSize,
                                         &progress);
    ok = ok && pixels && batches.done == height;
    ZFree(pixels);
    ZFree(batches.buffer);
    for (int32_t i = 0; i < count; i++)
        ZFree(transforms[i].data);
    return ok;
}
