/*
 * Reads a PNG held in memory into a list of chunks plus header fields, palette and transparency,
 * without inflating any pixels. Parse drives it: signature, ReadChunks, ValidateHeader,
 * CheckPalette, then LoadPalette. The order matters, since the palette steps read the colour type
 * and bit depth that ValidateHeader stores. A failure at any step goes through Fail, which empties
 * the object, so no half-parsed state is left, and the loaded flag is set only at the end.
 */
#include "ZChecksum.h"
#include "ZImageEndian.h"
#include "ZPngFile.h"

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kMaxChunks = 65536;
// Staying at or below 2^30 also lets width and height be cast to int32_t without turning negative.
constexpr uint32_t kMaxDimension = 0x40000000;

bool TypeIs(const ZPngChunk& c, const char* type) {
    return memcmp(c.type, type, 4) == 0;
}

// Depths below 8 exist only for the one-sample types, and a palette index never takes 16 bits.
bool ValidDepth(uint8_t type, uint8_t depth) {
    switch (type) {
    case kZPngGrey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kZPngRgb:
    case kZPngGreyAlpha:
    case kZPngRgba:
        return depth == 8 || depth == 16;
    case kZPngPalette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
        return false;
    }
}

} // namespace

bool ZIsPngSignature(const uint8_t* data, int32_t length) {
    return data && length >= 8 && memcmp(data, kSignature, 8) == 0;
}

// Samples per pixel; a palette pixel counts as one because it stores an index. The 0 for an
// unknown type makes RowBytes return 0 as well.
int32_t ZPngChannelCount(uint8_t colourType) {
    switch (colourType) {
    case kZPngGrey:
    case kZPngPalette:
        return 1;
    case kZPngRgb:
        return 3;
    case kZPngGreyAlpha:
        return 2;
    case kZPngRgba:
        return 4;
    default:
        return 0;
    }
}

bool ZPngFile::SniffBytes(const uint8_t* data, int32_t length) {
    return ZIsPngSignature(data, length) && length > 44;
}

void ZPngFile::ResetState() {
    m_width = m_height = 0;
    m_bitDepth = m_colourType = m_compression = m_filter = m_interlace = 0;
    m_chunks.Clear();
    m_rows.Clear();
    memset(m_palette, 0, sizeof m_palette);
    m_paletteCount = 0;
    // Alpha starts opaque, so a tRNS chunk shorter than the palette leaves the remaining entries
    // at 255.
    memset(m_alpha, 255, sizeof m_alpha);
    m_transparency = false;
    m_keyGrey = m_keyRed = m_keyGreen = m_keyBlue = 0;
    ResetBase();
}

// Drops everything parsed so far, unlike DecodeFail, which clears only the rows. It returns false
// so that callers can return its result directly.
bool ZPngFile::Fail(int32_t code, const char* text) {
    ResetState();
    SetError(code, text);
    return false;
}

// The first match in file order wins, so later duplicates are ignored. The pointer refers into
// m_chunks and must not be kept across a change to that list.
const ZPngChunk* ZPngFile::FindChunk(const char* type) const {
    if (!type) return nullptr;
    for (int32_t i = 0; i < m_chunks.Count(); i++)
        if (strncmp(m_chunks[i].type, type, 4) == 0) return &m_chunks[i];
    return nullptr;
}

// Bytes in one unfiltered row, rounded up to whole bytes: 10 pixels of 1-bit grey give (10 + 7) /
// 8 = 2. The product is taken in 64 bits, and 0 means an unusable format or a row above 2^30
// bytes.
int32_t ZPngFile::RowBytes() const {
    int32_t samples = ZPngChannelCount(m_colourType);
    if (samples == 0 || m_bitDepth == 0) return 0;
    int64_t bytes = (int64_t(m_bitDepth) * m_width * samples + 7) / 8;
    return bytes >= 1 && bytes <= 0x40000000 ? int32_t(bytes) : 0;
}

// Chunks from offset 8 until IEND or the end of the data; bytes after IEND
// are neither read nor kept.
bool ZPngFile::ReadChunks(const uint8_t* data, int32_t length) {
    for (int64_t at = 8; at < length;) {
        if (length - at < 8) return Fail(kZImageDamaged, "chunk header truncated");
        uint32_t size = ZImageBe32(data + at);
        if (size & 0x80000000u) return Fail(kZImageLimit, "chunk length > 2^31 (spec violation)");
        // The 12 bytes are length, type and CRC around the data. The sum is 64-bit because at is,
        // so a huge size cannot wrap past the check.
        if (at + size + 12 > length) return Fail(kZImageDamaged, "chunk data truncated");
        if (m_chunks.Count() >= kMaxChunks) return Fail(kZImageLimit, "too many chunks (> 65536)");
        if (!m_chunks.Grow()) return Fail(kZImageNoMemory, "alloc failed");
        ZPngChunk& chunk = m_chunks.Append(ZPngChunk());
        memcpy(chunk.type, data + at + 4, 4);
        if (size > 0) {
            chunk.data = ZBytes::FromData(data + at + 8, size);
            if (chunk.data.Size() != int64_t(size))
                return Fail(kZImageNoMemory, "alloc failed for chunk data");
        }
        chunk.crc = ZImageBe32(data + at + 8 + size);
        // Keeps size + 4 within int32_t for the call below: 0x7ffffffb + 4 is exactly 0x7fffffff.
        if (size > 0x7ffffffb) return Fail(kZImageNoMemory, "chunk length exceeds CRC32 limit");
        // The CRC covers the four type bytes and the data, but not the length field.
        if (ZCrc32(data + at + 4, int32_t(size + 4), 0) != chunk.crc)
            return Fail(kZImageDamaged, "chunk CRC32 mismatch");
        at += size + 12;
        if (TypeIs(chunk, "IEND")) break;
    }
    return true;
}

// Expects m_chunks to be non-empty with IHDR first, which Parse checks before calling. Fields are
// stored before they are tested; a refusal wipes them again through Fail.
bool ZPngFile::ValidateHeader() {
    const ZPngChunk& ihdr = m_chunks[0];
    if (ihdr.data.Size() != 13) return Fail(kZImageDamaged, "IHDR must be 13 bytes");
    const uint8_t* d = ihdr.data.Data();
    m_width = ZImageBe32(d);
    m_height = ZImageBe32(d + 4);
    m_bitDepth = d[8];
    m_colourType = d[9];
    m_compression = d[10];
    m_filter = d[11];
    m_interlace = d[12];
    if (m_width == 0 || m_height == 0) return Fail(kZImageDamaged, "IHDR width/height cannot be 0");
    if (m_width > kMaxDimension || m_height > kMaxDimension)
        return Fail(kZImageLimit, "width/height > 2^30");
    if (!ValidDepth(m_colourType, m_bitDepth))
        return Fail(kZImageLimit, "invalid ColorType × BitDepth combination (PNG spec Table 11.1)");
    if (m_compression != 0) return Fail(kZImageLimit, "compressionMethod must be 0 (PNG spec)");
    if (m_filter != 0) return Fail(kZImageLimit, "filterMethod must be 0 (PNG spec)");
    if (m_interlace > 1) return Fail(kZImageLimit, "interlaceMethod must be 0 or 1");
    return true;
}

bool ZPngFile::CheckPalette() {
    const ZPngChunk* plte = FindChunk("PLTE");
    if (!plte) return true;
    if (m_colourType == kZPngGrey || m_colourType == kZPngGreyAlpha)
        return Fail(kZImageLimit, "PLTE not allowed for grayscale (colorType 0/4)");
    int32_t size = plte->data.Size();
    if (size == 0 || size % 3 != 0 || size > 768)
        return Fail(kZImageLimit, "PLTE size invalid (1..256 RGB triplets)");
    // A 2-bit image can index 1 << 2 = 4 colours, so a fifth entry is refused. For RGB types the
    // palette is not used for pixels and only the 256-entry limit applies.
    if (m_colourType == kZPngPalette && size / 3 > (1 << m_bitDepth))
        return Fail(kZImageLimit, "PLTE has more entries than bitDepth allows");
    return true;
}

void ZPngFile::LoadPalette() {
    const ZPngChunk* plte = FindChunk("PLTE");
    if (plte && plte->data.Size() > 0) {
        int32_t entries = plte->data.Size() / 3;
        m_paletteCount = entries < 256 ? entries : 256;
        memcpy(m_palette, plte->data.Data(), size_t(m_paletteCount) * 3);
    }
    const ZPngChunk* trns = FindChunk("tRNS");
    if (!trns || trns->data.Size() == 0) return;
    const uint8_t* d = trns->data.Data();
    int32_t size = trns->data.Size();
    // For palette images tRNS is a list of alpha values, one per entry. For RGB and grey it is a
    // single 16-bit colour key, which PixelAt compares with unscaled samples. Other types, or a
    // key that is too short, leave transparency off.
    if (m_colourType == kZPngPalette) {
        memcpy(m_alpha, d, size_t(size < 256 ? size : 256));
        m_transparency = true;
    } else if (m_colourType == kZPngRgb && size >= 6) {
        m_keyRed = ZImageBe16(d);
        m_keyGreen = ZImageBe16(d + 2);
        m_keyBlue = ZImageBe16(d + 4);
        m_transparency = true;
    } else if (m_colourType == kZPngGrey && size >= 2) {
        m_keyGrey = ZImageBe16(d);
        m_transparency = true;
    }
}

bool ZPngFile::Parse(const uint8_t* data, int32_t length) {
    ResetState();
    if (!ZIsPngSignature(data, length))
        return Fail(kZImageWrongFormat, "not a PNG (signature mismatch)");
    if (length < 20) return Fail(kZImageTooShort, "PNG too small for sig + IEND");
    if (uint32_t(length) > kZImageMaxFileBytes) return Fail(kZImageLimit, "PNG exceeds 1GB limit");
    if (!ReadChunks(data, length)) return false;
    if (m_chunks.Count() < 2 || !TypeIs(m_chunks[0], "IHDR"))
        return Fail(kZImageDamaged, "first chunk must be IHDR");
    if (!ValidateHeader()) return false;
    if (!FindChunk("IDAT"))
        return Fail(kZImageDamaged, "no IDAT chunk (PNG spec requires pixel data)");
    if (!CheckPalette()) return false;
    LoadPalette();
    SetLoaded(true);
    return true;
}
