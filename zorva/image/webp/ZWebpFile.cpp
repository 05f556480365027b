/*
 * Keeps a copy of a WebP file with its probed header and decodes the picture from that copy on
 * request. Parse decodes no pixels: it checks the magic and the header chunk, then fills both
 * members, while a failure leaves the object reset with an error set. DecodeRgba needs a
 * successful Parse first; it tries the still picture, or composes frame 0 for animations and for
 * files without a still image chunk.
 */
#include "ZWebpFile.h"

#include "ZVarMap.h"
#include "ZWebpAnimation.h"
#include "ZWebpCodecs.h"

namespace {

// Five bytes are the signature and the 32-bit word with the sizes.
bool IsWholeVp8l(const ZWebpChunk& c) {
    return c.payloadSize >= 5;
}

} // namespace

void ZWebpFile::Reset() {
    m_header = ZWebpHeaderInfo();
    m_raw = ZBytes();
    SetLoaded(false);
    ClearError();
}

// Reset has to come first: it clears the error, and would wipe the one set here.
bool ZWebpFile::Fail(int32_t code, const char* text) {
    Reset();
    SetError(code, text);
    return false;
}

bool ZWebpFile::Parse(const uint8_t* data, int32_t length) {
    // The input may point into the kept copy: hold it until the end.
    ZBytes previous = m_raw;
    Reset();
    if (!data || length <= 11 || uint32_t(length) > kZWebpMaxFileBytes)
        return Fail(kZImageWrongFormat, "not WebP (invalid buffer size or NULL)");
    // This repeats the size checks above, which are separate only to give their own message.
    if (!ZWebpIsWebp(data, length))
        return Fail(kZImageWrongFormat, "not WebP (RIFF + WEBP magic mismatch)");
    ZWebpHeaderInfo header;
    if (!ZWebpProbeHeader(data, length, &header))
        return Fail(kZImageDamaged, "WebP sub-chunk header parse failed");
    ZBytes raw = ZBytes::FromData(data, uint32_t(length));
    // A failed allocation shows up as a size that differs from the request.
    if (raw.Size() != length) return Fail(kZImageNoMemory, "WebP raw buffer OOM");
    // The members are set only once the copy exists, so a loaded object has both the header and
    // the bytes it came from.
    m_header = header;
    m_raw = static_cast<ZBytes&&>(raw);
    SetLoaded(true);
    return true;
}

ZBytes ZWebpFile::Serialize() {
    if (!IsLoaded()) return {};
    return ZBytes::FromData(m_raw.Data(), uint32_t(m_raw.Size()));
}

bool ZWebpFile::SniffBytes(const uint8_t* data, int32_t length) {
    return ZWebpIsWebp(data, length);
}

ZVarMap* ZWebpFile::Describe() {
    ZVarMap* map = ZVarMap::Create(9);
    if (!map) return nullptr;
    map->SetUInt32(1, m_header.width);
    map->SetUInt32(2, m_header.height);
    map->SetUInt8(3, m_header.kind);
    map->SetUInt8(4, m_header.alpha);
    map->SetUInt8(5, m_header.animation);
    map->SetUInt8(6, m_header.icc);
    map->SetUInt8(7, m_header.exif);
    map->SetUInt8(8, m_header.xmp);
    map->SetBytes(9, ZBytes::FromData(m_raw.Data(), uint32_t(m_raw.Size())));
    return map;
}

// A "VP8L", else a "VP8 " with its "ALPH"; `found` tells whether either
// chunk was there.
bool ZWebpFile::DecodeStill(ZBytes* pixels, int32_t* width, int32_t* height, bool* found) const {
    const uint8_t* data = m_raw.Data();
    int32_t length = m_raw.Size();
    ZWebpChunk c;
    *found = true;
    if (ZWebpFindChunk(data, length, "VP8L", &c)) {
        // `found` stays true here, so a truncated "VP8L" is reported as a failure and DecodeRgba
        // does not go on to the animation path.
        if (!IsWholeVp8l(c)) return false;
        return ZVp8lDecode(data + c.payloadOffset, int32_t(c.payloadSize), pixels, width, height);
    }
    if (!ZWebpFindChunk(data, length, "VP8 ", &c)) {
        *found = false;
        return false;
    }
    if (c.payloadSize < 11 ||
        !ZVp8Decode(data + c.payloadOffset, int32_t(c.payloadSize), pixels, width, height))
        return false;
    ZWebpChunk alpha;
    // Missing or empty alpha is no error: the pixels stay as the lossy decoder left them.
    if (!ZWebpFindChunk(data, length, "ALPH", &alpha) || alpha.payloadSize == 0) return true;
    if (ZWebpApplyAlpha(data + alpha.payloadOffset, int32_t(alpha.payloadSize), *width, *height,
                        pixels->WritableData()))
        return true;
    pixels->Clear(); // half-written alpha is no picture
    return false;
}

bool ZWebpFile::DecodeRgba(ZBytes* pixels, int32_t* width, int32_t* height) const {
    if (!pixels || !width || !height) return false;
    if (!IsLoaded() || m_raw.Size() <= 11 || uint32_t(m_raw.Size()) > kZWebpMaxFileBytes)
        return false;
    if (!m_header.animation) {
        bool found = false;
        bool ok = DecodeStill(pixels, width, height, &found);
        // Once a still chunk was found its result is final, even a failure. Otherwise the frames
        // are tried although the header has no animation flag.
        if (found) return ok;
    }
    return ZWebpDecodeFirstFrame(m_raw.Data(), m_raw.Size(), pixels, width, height);
}
