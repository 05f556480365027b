// From IDAT chunks to unfiltered rows: the zlib stream is inflated with the
// exact size the header promises as its limit, so a stream that would
// produce more fails at once instead of growing a buffer.
#include "ZImageEndian.h"
#include "ZInflate.h"
#include "ZPngAdam7.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

constexpr int64_t kMaxBytes = int64_t(1) << 30;

int64_t PassRowBytes(int64_t width, int32_t bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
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

bool ZPngFile::InflateImageData() {
    if (!IsLoaded()) return DecodeFail(kZImageNotLoaded, "ZPngFile not loaded");
    int64_t total = 0;
    int32_t idats = 0, single = -1;
    for (int32_t i = 0; i < m_chunks.Count(); i++) {
        if (memcmp(m_chunks[i].type, "IDAT", 4) != 0) continue;
        total += m_chunks[i].data.Size();
        idats++;
        single = i;
    }
    if (total == 0) return DecodeFail(kZImageDamaged, "no IDAT chunks");
    if (total > kMaxBytes) return DecodeFail(kZImageLimit, "IDAT concat exceeds 1GB limit");
    ZBytes joined;
    if (idats == 1) {
        joined = m_chunks[single].data;
    } else {
        joined = ZBytes::WithSize(int32_t(total), false);
        if (joined.Size() != total) return DecodeFail(kZImageNoMemory, "OOM concatenating IDAT");
        int64_t at = 0;
        for (int32_t i = 0; i < m_chunks.Count(); i++) {
            const ZPngChunk& c = m_chunks[i];
            if (memcmp(c.type, "IDAT", 4) != 0 || c.data.Size() == 0) continue;
            if (at + c.data.Size() > total) return DecodeFail(kZImageDamaged, "corrupt IDAT chunk");
            memcpy(joined.WritableData() + at, c.data.Data(), size_t(c.data.Size()));
            at += c.data.Size();
        }
    }
    int64_t limit = ExpectedImageDataBytes();
    if (limit <= 0) return DecodeFail(kZImageLimit, "decoded pixel size exceeds 1GB limit or zero");
    ZBytes inflated = ZInflateZlib(joined.Data(), joined.Size(), limit);
    if (inflated.Size() <= 0)
        return DecodeFail(
            kZImageLimit,
            "IDAT inflate failed (bad zlib header / Adler-32 mismatch / reserved BTYPE)");
    joined.Clear();
    return UnfilterImage(static_cast<ZBytes&&>(inflated));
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
