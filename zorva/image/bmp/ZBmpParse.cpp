/*
 * Turns the bytes of a BMP into header fields, channel masks, palette and pixel bytes. Parse
 * clears the object, reads the fixed 54 bytes and checks them before using them to place or size
 * anything. It then walks forward: the end of the info header places the masks, their end places
 * the palette, and the palette's end places the pixels when dataOffset is 0. Each failure in Parse
 * goes through Fail, which empties the object again, so the loaded flag is set only after the last
 * step. Pixel bytes are kept as stored, still compressed and in file row order.
 */
#include "ZBmpFile.h"
#include "ZImageEndian.h"

namespace {

constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kMinInfoBytes = 40;
constexpr int32_t kMaxInfoBytes = 4096;
constexpr int64_t kMaxDimension = int64_t(1) << 30;

// Reads up to byte 53 without a length check, so the caller must have at least 54 bytes; Parse
// makes sure of that first.
void ReadHeader(const uint8_t* p, ZBmpHeader* h) {
    h->fileType = ZImageLe16(p);
    h->fileSize = ZImageLe32(p + 2);
    h->reserved1 = ZImageLe16(p + 6);
    h->reserved2 = ZImageLe16(p + 8);
    h->dataOffset = ZImageLe32(p + 10);
    h->infoSize = ZImageLe32(p + 14);
    h->width = int32_t(ZImageLe32(p + 18));
    // The sign matters: a negative height marks rows stored top to bottom. The bytes 9C FF FF FF
    // become -100.
    h->height = int32_t(ZImageLe32(p + 22));
    h->planes = ZImageLe16(p + 26);
    h->bitsPerPixel = ZImageLe16(p + 28);
    h->compression = ZImageLe32(p + 30);
    h->imageSize = ZImageLe32(p + 34);
    h->xResolution = int32_t(ZImageLe32(p + 38));
    h->yResolution = int32_t(ZImageLe32(p + 42));
    h->colorsUsed = ZImageLe32(p + 46);
    h->colorsImportant = ZImageLe32(p + 50);
}

bool ValidBitCount(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The checks on header values alone, in file order; null when they pass.
const char* CheckFields(const ZBmpHeader& h, int32_t* code) {
    *code = kZImageLimit;
    if (h.dataOffset >= 0x80000000u) return "dataOffset > 2GB";
    // The sum cannot wrap because Parse has already held infoSize to 4096. Zero is let through and
    // means that Parse works out the offset itself.
    if (h.dataOffset != 0 && h.dataOffset < kFileHeaderBytes + h.infoSize)
        return "dataOffset overlaps headers";
    if (h.width < 1 || h.width > kMaxDimension) return "width invalid (must be 1..2^30)";
    if (h.height == 0 || h.height < -kMaxDimension || h.height > kMaxDimension)
        return "height invalid (0 / INT_MIN / > 2^30)";
    if (h.planes != 1) return "planes must be 1 (BMP spec)";
    if (!ValidBitCount(h.bitsPerPixel)) return "bpp must be 1/4/8/16/24/32";
    if (h.compression > kZBmpPng) return "compression must be 0..5";
    if (h.compression == kZBmpRle8 && h.bitsPerPixel != 8) return "RLE8 requires bpp=8";
    if (h.compression == kZBmpRle4 && h.bitsPerPixel != 4) return "RLE4 requires bpp=4";
    if (h.compression == kZBmpBitfields && h.bitsPerPixel != 16 && h.bitsPerPixel != 32)
        return "BITFIELDS requires bpp=16 or 32";
    return nullptr;
}

} // namespace

bool ZIsBmpSignature(const uint8_t* data, int32_t length) {
    return data && length >= 2 && data[0] == 'B' && data[1] == 'M';
}

// A cheap test on signature, length and info size alone; a true result does not promise that Parse
// will accept the file.
bool ZBmpFile::SniffBytes(const uint8_t* data, int32_t length) {
    if (!ZIsBmpSignature(data, length) || length < 54) return false;
    uint32_t info = ZImageLe32(data + 14);
    return info >= kMinInfoBytes && info <= kMaxInfoBytes;
}

// The masks must be zeroed here because ReadMasks writes them only for BITFIELDS; otherwise those
// of an earlier file would remain.
void ZBmpFile::Reset() {
    m_header = ZBmpHeader();
    for (int32_t i = 0; i < kZBmpMaskCount; i++) {
        m_masks[i] = 0;
        m_shifts[i] = 0;
        m_bits[i] = 0;
    }
    m_palette.Clear();
    m_pixels.Clear();
    ResetBase();
}

// The error is set after Reset so that clearing the object cannot wipe it. The constant false lets
// callers return the result directly.
bool ZBmpFile::Fail(int32_t code, const char* text) {
    Reset();
    SetError(code, text);
    return false;
}

int32_t ZBmpFile::RowStride() const {
    if (m_header.width <= 0) return 0;
    // Rounds each row up to whole 32-bit words. Width 5 at 24 bits is 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes. A result beyond int32 becomes 0, which Parse reports as an error.
    int64_t stride = (int64_t(m_header.width) * m_header.bitsPerPixel + 31) / 32 * 4;
    return stride > 0 && stride <= 0x7fffffff ? int32_t(stride) : 0;
}

void ZBmpFile::AnalyseMasks() {
    for (int32_t i = 0; i < kZBmpMaskCount; i++) {
        uint32_t mask = m_masks[i];
        // A zero mask is handled apart because __builtin_ctz is undefined for 0. For 0xF800 the
        // shift is 11 and the loop below counts 5 bits.
        m_shifts[i] = mask ? __builtin_ctz(mask) : 0;
        int32_t bits = 0;
        // Counts only the unbroken run of ones from the lowest set bit. The limit of 32 comes
        // first since shifting a 32-bit value by 32 is undefined, as 0xFF000000 would otherwise
        // cause.
        while (bits + m_shifts[i] < 32 && (mask >> (m_shifts[i] + bits) & 1))
            bits++;
        m_bits[i] = bits;
    }
}

// Masks of a BITFIELDS bitmap: after a 40..51-byte info header as 12 bytes
// of their own, else inside the info header.
bool ZBmpFile::ReadMasks(const uint8_t* data, int32_t length, int32_t* maskBytes) {
    *maskBytes = 0;
    if (m_header.compression != kZBmpBitfields) return true;
    int64_t infoEnd = kFileHeaderBytes + int64_t(m_header.infoSize);
    if (m_header.infoSize < 52) {
        if (infoEnd + 12 > length) return Fail(kZImageTooShort, "BITFIELDS masks truncated");
        *maskBytes = 12;
    }
    // CheckFields could not count the separate masks. With a 40-byte info header they end at 14 +
    // 40 + 12 = 66, so a nonzero dataOffset below 66 is refused.
    if (m_header.dataOffset != 0 && m_header.dataOffset < infoEnd + *maskBytes)
        return Fail(kZImageLimit, "dataOffset overlaps BITFIELDS masks");
    const uint8_t* at = *maskBytes ? data + infoEnd : data + 54;
    m_masks[0] = ZImageLe32(at);
    m_masks[1] = ZImageLe32(at + 4);
    m_masks[2] = ZImageLe32(at + 8);
    // A fourth mask needs 40 + 16 = 56 info bytes. Parse has already checked that the whole info
    // header is present, so this read stays inside the buffer.
    m_masks[3] = m_header.infoSize >= 56 ? ZImageLe32(at + 12) : 0;
    AnalyseMasks();
    return true;
}

// Gives 0 above 8 bits per pixel, even if colorsUsed is set, and -1 for a count that Parse must
// refuse. At 8 bits a colorsUsed of 0 means the full 256 entries.
int32_t ZBmpFile::PaletteEntries() const {
    if (m_header.bitsPerPixel > 8) return 0;
    if (m_header.colorsUsed == 0) return 1 << m_header.bitsPerPixel;
    return m_header.colorsUsed > 65536 ? -1 : int32_t(m_header.colorsUsed);
}

bool ZBmpFile::Parse(const uint8_t* data, int32_t length) {
    Reset();
    if (!data || length <= 0) return Fail(kZImageWrongFormat, "null or empty buffer");
    if (uint32_t(length) > kZImageMaxFileBytes) return Fail(kZImageLimit, "BMP exceeds 1GB limit");
    if (!ZIsBmpSignature(data, length))
        return Fail(kZImageWrongFormat, "not a BMP (missing 'BM' magic)");
    if (length < 54) return Fail(kZImageTooShort, "BMP too small for headers");
    ReadHeader(data, &m_header);
    if (m_header.infoSize < kMinInfoBytes)
        return Fail(kZImageLimit, "BITMAPINFOHEADER too small (need >= 40)");
    if (m_header.infoSize > kMaxInfoBytes)
        return Fail(kZImageLimit, "BITMAPINFOHEADER too large (> 4096 byte)");
    if (length < kFileHeaderBytes + int32_t(m_header.infoSize))
        return Fail(kZImageTooShort, "info header truncated");
    int32_t code = 0;
    if (const char* text = CheckFields(m_header, &code)) return Fail(code, text);
    int32_t maskBytes = 0;
    // ReadMasks has already called Fail, so its error is left as it is.
    if (!ReadMasks(data, length, &maskBytes)) return false;

    int32_t entries = PaletteEntries();
    if (entries < 0) return Fail(kZImageLimit, "colorsUsed too large (> 65536)");
    int64_t paletteAt = kFileHeaderBytes + int64_t(m_header.infoSize) + maskBytes;
    if (paletteAt + 4 * int64_t(entries) > length)
        return Fail(kZImageTooShort, "palette truncated");
    if (entries > 0) {
        m_palette = ZBytes::FromData(data + paletteAt, uint32_t(4 * entries));
        if (m_palette.Size() != 4 * entries)
            return Fail(kZImageNoMemory, "palette allocation failed");
    }
    // For 8 bits, a 40-byte info header and a full palette, the derived offset is 54 + 4 * 256 =
    // 1078.
    int64_t offset = m_header.dataOffset ? m_header.dataOffset : paletteAt + 4 * int64_t(entries);
    if (offset > 0x7fffffff) return Fail(kZImageLimit, "computed pixel offset > 2GB");
    int32_t stride = RowStride();
    if (stride == 0) return Fail(kZImageLimit, "rowStride compute failed (width × bpp overflow)");
    int64_t rows = m_header.height < 0 ? -int64_t(m_header.height) : m_header.height;
    // Compressed data has no fixed row size, so a nonzero imageSize is used for it. Uncompressed
    // data ignores imageSize and takes rows times stride, worked out in 64 bits.
    int64_t count = m_header.compression != kZBmpRgb && m_header.imageSize != 0
                        ? int64_t(m_header.imageSize)
                        : rows * stride;
    if (count >= 0x80000000LL) return Fail(kZImageLimit, "pixel size > 2GB");
    // Must come before the trimming below, which relies on length - offset being above 0.
    if (offset >= length) return Fail(kZImageTooShort, "pixel data missing");
    // A short file keeps what it has.
    if (count > length - offset) count = length - offset;
    m_pixels = ZBytes::FromData(data + offset, uint32_t(count));
    if (m_pixels.Size() != count) return Fail(kZImageNoMemory, "pixel buffer allocation failed");
    SetLoaded(true);
    return true;
}
