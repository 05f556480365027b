// "VP8 " payloads (one key frame) to RGBA.
#include "ZAlloc.h"
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZVp8Frame.h"
#include "ZVp8Planes.h"
#include "ZVp8Tables.h"
#include "ZWebpCodecs.h"

#include <cstring>

namespace {

int32_t Lookup(const int16_t* table, int32_t index) {
    return table[index < 0 ? 0 : index > 127 ? 127 : index];
}

void ComputeDequant(const ZVp8FrameHeader& h, ZVp8Dequant out[4]) {
    for (int32_t s = 0; s < 4; s++) {
        int32_t q = h.baseQ;
        if (h.segments.enabled) q = h.segments.quantiser[s] + (h.segments.absolute ? 0 : h.baseQ);
        ZVp8Dequant& d = out[s];
        d.yDc = Lookup(kZVp8DcQLookup, q + h.yDcDelta);
        d.yAc = Lookup(kZVp8AcQLookup, q);
        d.y2Dc = 2 * Lookup(kZVp8DcQLookup, q + h.y2DcDelta);
        d.y2Ac = Lookup(kZVp8AcQLookup, q + h.y2AcDelta) * 155 / 100;
        if (d.y2Ac < 8) d.y2Ac = 8;
        d.uvDc = Lookup(kZVp8DcQLookup, q + h.uvDcDelta);
        if (d.uvDc > 132) d.uvDc = 132;
        d.uvAc = Lookup(kZVp8AcQLookup, q + h.uvAcDelta);
    }
}

// The DCT partitions after the first one: a table of 3-byte sizes, the
// last partition taking the rest.
bool SetUpPartitions(const uint8_t* payload, int32_t size, int32_t firstEnd, ZVp8Frame* f) {
    int32_t n = f->header.partitionCount;
    int64_t at = int64_t(firstEnd) + 3 * (n - 1);
    if (at > size) return false;
    const uint8_t* table = payload + firstEnd;
    for (int32_t k = 0; k < n; k++) {
        int64_t bytes = k < n - 1 ? int64_t(ZImageLe24(table + 3 * k)) : size - at;
        if (at + bytes > size) return false;
        f->partitions[k].Init(payload + at, int32_t(bytes));
        at += bytes;
    }
    return true;
}

bool Allocate(ZVp8Frame* f) {
    // One cache line past the macroblocks: with strides that are multiples
    // of 4096 (4096-wide pictures) the sixteen rows a vertical edge filter
    // reads would all fall into one set of the first-level cache.
    f->yStride = f->mbCols * 16 + 64;
    f->uvStride = f->mbCols * 8 + 64;
    int64_t ySize = int64_t(f->yStride) * f->mbRows * 16;
    int64_t uvSize = int64_t(f->uvStride) * f->mbRows * 8;
    f->y = static_cast<uint8_t*>(ZMalloc(uint64_t(ySize + 2 * uvSize)));
    f->info = static_cast<uint8_t*>(ZCalloc(f->mbCols * f->mbRows, 1));
    f->above = static_cast<ZVp8Context*>(ZCalloc(f->mbCols, sizeof(ZVp8Context)));
    if (!f->y || !f->info || !f->above) return false;
    f->u = f->y + ySize;
    f->v = f->u + uvSize;
    return true;
}

void Release(ZVp8Frame* f) {
    ZFree(f->y);
    ZFree(f->info);
    ZFree(f->above);
    f->y = f->u = f->v = f->info = nullptr;
    f->above = nullptr;
}

// Rows decoded, filtered one row later (prediction reads unfiltered
// pixels) and converted while they are still in the cache: pixel rows
// above the three the next filter row changes, luma and chroma.
void DecodeRows(ZVp8Frame* f, ZVp8BoolDecoder* modes, uint8_t* rgba) {
    int32_t converted = 0, height = f->header.height;
    for (int32_t mby = 0; mby < f->mbRows; mby++) {
        ZVp8DecodeMacroblockRow(f, modes, mby);
        if (mby == 0) continue;
        ZVp8FilterRow(f, mby - 1);
        int32_t ready = 16 * (mby - 1) + 8;
        if (rgba && ready > converted) {
            ZVp8ConvertRows(*f, converted, ready, rgba);
            converted = ready;
        }
    }
    ZVp8FilterRow(f, f->mbRows - 1);
    if (rgba) ZVp8ConvertRows(*f, converted, height, rgba);
}

// The frame decoded, to RGBA in `rgba` when it is given.
bool DecodeFrame(const uint8_t* payload, int32_t size, ZVp8Frame* f, ZBytes* rgba) {
    if (!payload || size <= 10) return false;
    uint32_t tag = ZImageLe24(payload);
    int64_t firstSize = tag >> 5;
    if ((tag & 1) || firstSize == 0 || 10 + firstSize > size) return false;
    if (payload[3] != 0x9d || payload[4] != 0x01 || payload[5] != 0x2a) return false;
    ZVp8FrameHeader& h = f->header;
    h.width = (payload[6] | payload[7] << 8) & 0x3fff; // the scale bits are ignored
    h.height = (payload[8] | payload[9] << 8) & 0x3fff;
    if (!ZImageSizeAllowed(h.width, h.height)) return false;
    ZVp8BoolDecoder modes;
    modes.Init(payload + 10, int32_t(firstSize));
    if (!ZVp8ReadFrameHeader(&modes, &h)) return false;
    if (!SetUpPartitions(payload, size, int32_t(10 + firstSize), f)) return false;
    f->mbCols = (h.width + 15) >> 4;
    f->mbRows = (h.height + 15) >> 4;
    ComputeDequant(h, f->dequant);
    if (!Allocate(f)) return false;
    if (rgba) {
        int64_t bytes = int64_t(h.width) * h.height * 4;
        *rgba = ZBytes::WithSize(int32_t(bytes), false);
        if (rgba->Size() != bytes) return false;
    }
    DecodeRows(f, &modes, rgba ? rgba->WritableData() : nullptr);
    return true;
}

bool ToPlanes(const ZVp8Frame& f, ZBytes* planes) {
    int32_t w = f.header.width, h = f.header.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    int64_t bytes = int64_t(w) * h + 2 * int64_t(cw) * ch;
    ZBytes out = ZBytes::WithSize(int32_t(bytes), false);
    if (out.Size() != bytes) return false;
    uint8_t* o = out.WritableData();
    for (int32_t y = 0; y < h; y++, o += w)
        memcpy(o, f.y + int64_t(y) * f.yStride, size_t(w));
    for (const uint8_t* plane : {f.u, f.v})
        for (int32_t y = 0; y < ch; y++, o += cw)
            memcpy(o, plane + int64_t(y) * f.uvStride, size_t(cw));
    *planes = static_cast<ZBytes&&>(out);
    return true;
}

// The frame decoded to RGBA, or to its planes; the working buffers go.
bool Decode(const uint8_t* payload, int32_t size, ZBytes* out, int32_t* width, int32_t* height,
            bool planes) {
    if (!out || !width || !height) return false;
    ZVp8Frame f;
    ZBytes result;
    bool ok = DecodeFrame(payload, size, &f, planes ? nullptr : &result) &&
              (!planes || ToPlanes(f, &result));
    if (ok) {
        *out = static_cast<ZBytes&&>(result);
        *width = f.header.width;
        *height = f.header.height;
    }
    Release(&f);
    return ok;
}

} // namespace

bool ZVp8Decode(const uint8_t* payload, int32_t size, ZBytes* pixels, int32_t* width,
                int32_t* height) {
    return Decode(payload, size, pixels, width, height, false);
}

bool ZVp8DecodePlanes(const uint8_t* payload, int32_t size, ZBytes* planes, int32_t* width,
                      int32_t* height) {
    return Decode(payload, size, planes, width, height, true);
}
