/*
 * Checks the header and directory of an icon or cursor file and keeps a copy of the whole file.
 * Parse fills a local directory, tests each entry's byte range against the file, and stores the
 * results in the members only when everything has passed. Later calls read entries from that
 * directory and cut image bytes out of the kept file. The free functions do the raw reading and
 * need no object.
 */
#include "ZIcoFile.h"

#include "ZImageEndian.h"
#include "ZPngFile.h"
#include "ZVarMap.h"

#include <cstring>

namespace {

constexpr int32_t kMaxImages = 256;

uint8_t PayloadKind(const uint8_t* data, int32_t length, uint32_t offset, uint32_t size) {
    // The sum is made in 64 bits because offset and size are both file values that could wrap in
    // 32. A bad range only makes the kind unknown here; rejecting the file is left to Parse.
    if (size < 8 || uint64_t(offset) + size > uint64_t(length)) return kZIcoUnknown;
    const uint8_t* p = data + offset;
    if (ZIsPngSignature(p, int32_t(size))) return kZIcoPng;
    if (size < 40) return kZIcoUnknown;
    uint32_t header = ZImageLe32(p);
    // A header of 40 needs no further test since size is at least 40 by now, while the longer ones
    // must fit in the entry.
    if (header == 40 || ((header == 108 || header == 124) && header <= size)) return kZIcoDib;
    return kZIcoUnknown;
}

} // namespace

// Either output may be null, which is how ZIcoSniff uses it; both are left alone on failure.
bool ZIcoReadHeader(const uint8_t* data, int32_t length, uint16_t* type, uint16_t* count) {
    if (!data || length < 6 || ZImageLe16(data) != 0) return false;
    uint16_t t = ZImageLe16(data + 2), n = ZImageLe16(data + 4);
    if ((t != 1 && t != 2) || n == 0) return false;
    if (type) *type = t;
    if (count) *count = n;
    return true;
}

bool ZIcoSniff(const uint8_t* data, int32_t length) {
    return ZIcoReadHeader(data, length, nullptr, nullptr);
}

int32_t ZIcoReadEntries(const uint8_t* data, int32_t length, int32_t count, ZIcoEntry* out,
                        int32_t capacity) {
    // The length must cover all `count` entries even when `capacity` is smaller. The 64-bit
    // product keeps a large count from overflowing.
    if (!data || !out || count <= 0 || capacity <= 0 || length < 6 + 16 * int64_t(count)) return 0;
    int32_t n = count < capacity ? count : capacity;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t* e = data + 6 + 16 * i;
        ZIcoEntry& entry = out[i];
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.colourCount = e[2];
        entry.planes = ZImageLe16(e + 4);
        entry.bitCount = ZImageLe16(e + 6);
        entry.byteSize = ZImageLe32(e + 8);
        entry.offset = ZImageLe32(e + 12);
        entry.payload = PayloadKind(data, length, entry.offset, entry.byteSize);
    }
    return n;
}

bool ZIcoFile::SniffBytes(const uint8_t* data, int32_t length) {
    return ZIcoSniff(data, length);
}

// Drops everything that belongs to a file, so that Count is 0 and GetEntry refuses any index after
// a failed parse.
bool ZIcoFile::Fail(int32_t code, const char* text) {
    m_type = m_count = 0;
    m_directory.Clear();
    m_file.Clear();
    SetLoaded(false);
    SetError(code, text);
    return false;
}

bool ZIcoFile::Parse(const uint8_t* data, int32_t length) {
    // The old buffers stay referenced until the end: the input may lie inside them.
    ZBytes oldDirectory = m_directory, oldFile = m_file;
    m_type = m_count = 0;
    m_directory.Clear();
    m_file.Clear();
    ResetBase();
    if (!data || length < 6) return Fail(kZImageTooShort, "ICO needs ≥ 6-byte header");
    if (uint32_t(length) > kZImageMaxFileBytes)
        return Fail(kZImageLimit, "ICO file exceeds 1GB limit");
    if (!ZIcoSniff(data, length)) return Fail(kZImageWrongFormat, "not ICO/CUR (magic mismatch)");
    uint16_t type = 0, count = 0;
    if (!ZIcoReadHeader(data, length, &type, &count))
        return Fail(kZImageDamaged, "ICO header parse failed");
    if (count > kMaxImages) return Fail(kZImageDamaged, "ICO image count exceeds limit (256)");
    ZBytes directory = ZBytes::WithSize(int32_t(count * sizeof(ZIcoEntry)), false);
    if (directory.Size() != int32_t(count * sizeof(ZIcoEntry)))
        return Fail(kZImageNoMemory, "ICO dir entries OOM");
    auto* entries = reinterpret_cast<ZIcoEntry*>(directory.WritableData());
    // The capacity equals the count, so a result other than `count` means that the directory is
    // cut short.
    if (ZIcoReadEntries(data, length, count, entries, count) != count)
        return Fail(kZImageDamaged, "ICO dir entries parse failed");
    for (int32_t i = 0; i < count; i++) {
        // Entries without data are accepted with any offset; EntryBytes returns nothing for them.
        if (entries[i].byteSize == 0) continue;
        // Image data may not begin inside the header or directory: with 2 images the lowest
        // allowed offset is 6 + 32 = 38.
        if (entries[i].offset < 6 + 16u * count)
            return Fail(kZImageDamaged, "ICO entry imageOffset overlaps directory");
        if (uint64_t(entries[i].offset) + entries[i].byteSize > uint64_t(length))
            return Fail(kZImageDamaged, "ICO entry image data out of range");
    }
    ZBytes file = ZBytes::FromData(data, uint32_t(length));
    if (file.Size() != length) return Fail(kZImageNoMemory, "ICO raw buffer OOM");
    // From here on nothing can fail, so the members always describe one complete file.
    m_type = type;
    m_count = count;
    m_directory = static_cast<ZBytes&&>(directory);
    m_file = static_cast<ZBytes&&>(file);
    SetLoaded(true);
    return true;
}

ZBytes ZIcoFile::Serialize() {
    return IsLoaded() ? m_file : ZBytes();
}

bool ZIcoFile::GetEntry(int32_t index, ZIcoEntry* out) const {
    // m_count matches the number of stored entries, so this test also bounds the copy below.
    if (!out || index < 0 || index >= m_count || m_directory.Size() <= 0) return false;
    memcpy(out, m_directory.Data() + index * sizeof(ZIcoEntry), sizeof(ZIcoEntry));
    return true;
}

ZBytes ZIcoFile::EntryBytes(int32_t index) const {
    ZIcoEntry e;
    if (!IsLoaded() || !GetEntry(index, &e) || e.byteSize == 0) return {};
    if (uint64_t(e.offset) + e.byteSize > uint64_t(m_file.Size())) return {};
    // Slice is given a start and an end, not a length. Both casts hold because the end was just
    // checked against the file size, which is an int32_t.
    return m_file.Slice(int32_t(e.offset), int32_t(e.offset + e.byteSize));
}

ZVarMap* ZIcoFile::Describe() {
    // Works on an object that is not loaded too, giving zero for type and count. Entries are not
    // listed one by one; the raw file under key 3 contains them.
    ZVarMap* map = ZVarMap::Create(3);
    if (!map) return nullptr;
    map->SetUInt32(1, m_type);
    map->SetUInt32(2, m_count);
    map->SetBytes(3, ZBytes(m_file));
    return map;
}
