// From IDAT chunks to unfiltered rows: the zlib stream is inflated with the
// exact size the header promises as its limit, so a stream that would
// produce more fails at once instead of growing a buffer.
#include "ZAlloc.h"
#include "ZImageEndian.h"
#include "ZInflate.h"
#include "ZPngAdam7.h"
#include "ZPngExpand.h"
#include "ZPngFile.h"
#include "ZPngUnfilter.h"
#include "ZSysMemory.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = int64_t(1) << 30;

// DEFLATE's best case is a 258-byte match in two bits: no stream gives more
// than 1032 bytes per input byte, so a buffer that size holds all it can.
constexpr int64_t kMostPerInputByte = 1032;
// Bytes of output that later matches may still read.
constexpr int64_t kWindow = 32768;

int64_t PassRowBytes(int64_t width, int32_t bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
}

// Rows are unfiltered in place (closing up over their filter bytes) and
// expanded once the inflater no longer reads them, while they are still
// in the cache.
struct RowProgress {
    uint8_t colourType;
    int32_t width;
    int32_t rowBytes;
    int32_t distance;
    int32_t height;
    int32_t done;  // rows unfiltered
    bool bad;      // a bad filter type was met: no more rows are touched
    uint8_t* rgba; // or null
    uint32_t table[256];
};

void FinishRows(RowProgress* p, uint8_t* data, int32_t upTo) {
    if (p->bad || upTo <= p->done) return;
    int64_t stride = p->rowBytes + 1;
    uint8_t* out = data + int64_t(p->done) * p->rowBytes;
    const uint8_t* above = p->done > 0 ? out - p->rowBytes : nullptr;
    if (!ZPngUnfilterRowsBelow(above, data + p->done * stride, p->rowBytes, upTo - p->done,
                               p->distance, out)) {
        p->bad = true;
        return;
    }
    if (p->rgba) {
        int64_t width = p->width;
        ZPngExpandRows(p->colourType, out, width * (upTo - p->done), p->table,
                       p->rgba + int64_t(p->done) * width * 4);
    }
    p->done = upTo;
}

void OnBlock(void* context, uint8_t* data, int64_t produced) {
    auto* p = static_cast<RowProgress*>(context);
    int64_t settled = (produced - kWindow) / (p->rowBytes + 1);
    if (settled > 0) FinishRows(p, data, int32_t(settled < p->height ? settled : p->height));
}

} // namespace

int64_t ZPngFile::ExpectedImageDataBytes() const {
    int32_t rowBytes = RowBytes();
    if (rowBytes == 0) return 0;
    if (m_interlace == 0) {
        int64_t total = int64_t(m_height) * (rowBytes + 1);
        return total <= kMaxBytes + m_height ? total : 0;
    }
    int32_t bits = ZPngChannelCount(m_colourType) * m_bitDepth;
    int64_t total = 0;
    for (const ZPngAdam7Pass& p : kZPngAdam7) {
        int64_t w = ZPngAdam7Extent(m_width, p.column, p.columnStep);
        int64_t h = ZPngAdam7Extent(m_height, p.row, p.rowStep);
        if (w > 0 && h > 0) total += h * (PassRowBytes(w, bits) + 1);
    }
    return total <= kMaxBytes + m_height ? total : 0;
}

// Records a decode error; the object stays loaded, the rows empty.
bool ZPngFile::DecodeFail(int32_t code, const char* text) {
    m_rows.Clear();
    SetError(code, text);
    return false;
}

bool ZPngFile::InflateImageData(ZBytes* rgba) {
    if (!IsLoaded()) return DecodeFail(kZImageNotLoaded, "ZPngFile not loaded");
    int64_t total = 0;
    int32_t idats = 0;
    for (int32_t i = 0; i < m_chunks.Count(); i++) {
        if (memcmp(m_chunks[i].type, "IDAT", 4) != 0) continue;
        total += m_chunks[i].data.Size();
        idats++;
    }
    if (total == 0) return DecodeFail(kZImageDamaged, "no IDAT chunks");
    if (total > kMaxBytes) return DecodeFail(kZImageLimit, "IDAT concat exceeds 1GB limit");
    int64_t limit = ExpectedImageDataBytes();
    if (limit <= 0) return DecodeFail(kZImageLimit, "decoded pixel size exceeds 1GB limit or zero");
    // The chunks are read where they are, as one stream.
    auto* pieces = static_cast<ZInflatePiece*>(ZMalloc(uint64_t(idats) * sizeof(ZInflatePiece)));
    if (!pieces) return DecodeFail(kZImageNoMemory, "OOM concatenating IDAT");
    for (int32_t i = 0, n = 0; i < m_chunks.Count(); i++)
        if (memcmp(m_chunks[i].type, "IDAT", 4) == 0)
            pieces[n++] = {m_chunks[i].data.Data(), m_chunks[i].data.Size()};
    // A stream too short to fill the picture gets a buffer only as large as
    // it could fill: it fails all the same, without a large allocation.
    bool full = total * kMostPerInputByte >= limit;
    int64_t capacity = full ? limit : total * kMostPerInputByte;
    ZBytes inflated = ZBytes::WithSize(int32_t(capacity), false);
    if (inflated.Size() != capacity) {
        ZFree(pieces);
        return DecodeFail(kZImageNoMemory, "OOM allocating decoded pixel buffer");
    }
    ZSysAdviseLargePages(inflated.WritableData(), uint64_t(capacity));
    RowProgress p{m_colourType, int32_t(m_width), RowBytes(), 0, int32_t(m_height), 0,
                  false,        nullptr,          {}};
    p.distance = m_bitDepth * ZPngChannelCount(m_colourType) / 8;
    if (p.distance < 1) p.distance = 1;
    bool rows = m_interlace == 0 && full;
    if (rows && HasFastExpansion()) {
        *rgba = NewRgba();
        p.rgba = rgba->Size() > 0 ? rgba->WritableData() : nullptr;
        PaletteTable(p.table);
    }
    int64_t produced = 0;
    ZDecodeStatus st = ZInflateZlibPieces(pieces, idats, inflated.WritableData(), capacity,
                                          &produced, rows ? OnBlock : nullptr, &p);
    ZFree(pieces);
    if (st != ZDecodeStatus::Done || produced == 0) {
        rgba->Clear();
        return DecodeFail(
            kZImageLimit,
            "IDAT inflate failed (bad zlib header / Adler-32 mismatch / reserved BTYPE)");
    }
    inflated.Truncate(uint32_t(produced));
    if (!rows) return UnfilterImage(static_cast<ZBytes&&>(inflated));
    if (produced == limit) FinishRows(&p, inflated.WritableData(), p.height);
    if (produced != limit || p.bad) {
        rgba->Clear();
        return DecodeFail(kZImageDamaged,
                          "row unfilter failed (length mismatch / bad filter type)");
    }
    inflated.Truncate(uint32_t(int64_t(p.rowBytes) * m_height));
    m_rows = static_cast<ZBytes&&>(inflated);
    return true;
}

// Non-interlaced rows are unfiltered inside the inflated buffer, which then
// becomes the decoded rows.
bool ZPngFile::UnfilterImage(ZBytes&& inflated) {
    if (!IsLoaded()) return DecodeFail(kZImageNotLoaded, "ZPngFile not loaded");
    int32_t rowBytes = RowBytes();
    int32_t samples = ZPngChannelCount(m_colourType);
    int32_t distance = m_bitDepth * samples / 8;
    if (distance < 1) distance = 1;
    if (rowBytes == 0 || samples == 0)
        return DecodeFail(kZImageLimit, "unsupported color type / bit depth");
    int64_t size = int64_t(rowBytes) * m_height;
    if (size < 1 || size > kMaxBytes)
        return DecodeFail(kZImageLimit, "decoded pixel size exceeds 1GB limit or zero");
    if (m_interlace != 0) {
        m_rows = ZBytes::Zeroed(int32_t(size));
        if (m_rows.Size() != size)
            return DecodeFail(kZImageNoMemory, "OOM allocating decoded pixel buffer");
        return UnfilterAdam7(inflated, samples * m_bitDepth);
    }
    if (!inflated.MakeUnique())
        return DecodeFail(kZImageNoMemory, "OOM allocating decoded pixel buffer");
    uint8_t* rows = inflated.WritableData();
    if (!ZPngUnfilterRows(rows, inflated.Size(), rowBytes, int32_t(m_height), distance, rows))
        return DecodeFail(kZImageDamaged,
                          "row unfilter failed (length mismatch / bad filter type)");
    inflated.Truncate(uint32_t(size));
    m_rows = static_cast<ZBytes&&>(inflated);
    return true;
}
