// Adam7: each pass is a small picture of its own, unfiltered on its own and
// scattered into the full rows. Pixels below 8 bits are placed bit-exactly.
#include "ZPngAdam7.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

// Expands interlaced image data into full-size rows. UnfilterAdam7 walks the inflated bytes pass
// by pass, with the read position and the remaining count moving in step, reverses each pass's
// filters into one reused buffer, and ScatterRow spreads every pass row over its target row.
// m_rows must already hold all full rows, since they are only written into here.
constexpr int64_t kMaxBytes = int64_t(1) << 30;

void ScatterRow(const uint8_t* in, int64_t count, int32_t bits, const ZPngAdam7Pass& p,
                uint8_t* row) {
    if (bits >= 8) {
        int32_t bytes = bits / 8;
        for (int64_t i = 0; i < count; i++)
            memcpy(row + (p.column + i * p.columnStep) * bytes, in + i * bytes, size_t(bytes));
        return;
    }
    uint32_t mask = (1u << bits) - 1;
    for (int64_t i = 0; i < count; i++) {
        int64_t from = i * bits, to = (p.column + i * p.columnStep) * bits;
        // Samples are packed from the high bit down: with 2 bits, pixel 1 starts at bit 2 and is
        // shifted right by 4.
        uint32_t value = in[from / 8] >> (8 - bits - from % 8) & mask;
        int32_t shift = int32_t(8 - bits - to % 8);
        uint8_t& target = row[to / 8];
        // Only this pixel's bits are replaced, because its neighbours in the byte may come from
        // other passes.
        target = uint8_t((target & ~(mask << shift)) | value << shift);
    }
}

} // namespace

bool ZPngFile::UnfilterAdam7(const ZBytes& inflated, int32_t bits) {
    if (bits <= 0) return DecodeFail(kZImageLimit, "invalid pixel bit count");
    if (inflated.Size() <= 0)
        return DecodeFail(kZImageInvalidInput, "decompressed buffer is empty");
    int32_t rowBytes = RowBytes();
    int32_t distance = bits / 8 > 1 ? bits / 8 : 1;
    const uint8_t* in = inflated.Data();
    int64_t left = inflated.Size();
    ZBytes pass;
    for (const ZPngAdam7Pass& p : kZPngAdam7) {
        int64_t w = ZPngAdam7Extent(m_width, p.column, p.columnStep);
        int64_t h = ZPngAdam7Extent(m_height, p.row, p.rowStep);
        // An empty pass has no bytes in the stream, not even filter bytes, so the read position
        // stays put.
        if (w <= 0 || h <= 0) continue;
        if (w > kMaxBytes || h > kMaxBytes)
            return DecodeFail(kZImageLimit, "Adam7 pass dimension overflow");
        if (w * bits + 7 > 0x7fffffff)
            return DecodeFail(kZImageLimit, "Adam7 pass rowBytes overflow");
        int64_t passRow = (w * bits + 7) / 8;
        // Each row carries one filter byte: 5 pixels of 1 bit in 3 rows need 3 x (1 + 1) = 6
        // bytes.
        int64_t need = h * (passRow + 1);
        if (left < need) return DecodeFail(kZImageDamaged, "Adam7: IDAT 数据不够这一遍用");
        if (h * passRow > kMaxBytes) return DecodeFail(kZImageLimit, "Adam7 pass buffer overflow");
        if (!pass.ReuseOrAlloc(int32_t(h * passRow)))
            return DecodeFail(kZImageNoMemory, "Adam7: OOM");
        if (!ZPngUnfilterRows(in, need, int32_t(passRow), int32_t(h), distance,
                              pass.WritableData()))
            return DecodeFail(kZImageDamaged, "Adam7: 子图 unfilter 失败");
        for (int64_t r = 0; r < h; r++) {
            uint8_t* row = m_rows.WritableData() + (p.row + r * p.rowStep) * rowBytes;
            ScatterRow(pass.Data() + r * passRow, w, bits, p, row);
        }
        in += need;
        left -= need;
    }
    return true;
}
