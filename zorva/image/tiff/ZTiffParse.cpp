/*
 * Fills, empties and queries the state of a ZTiffFile. Parse reads the header and IFD0 from the
 * input, copies the file, then fetches the longer entry values, the strips or tiles and the
 * further IFDs. That order matters: the later steps read from m_file, and LoadChunks gets its
 * tables through ReadArray from what CopyEntryData stored. m_entries and m_entryData run in
 * parallel, one index serving both. The object counts as loaded only after the last step, and a
 * failure empties it.
 */
#include "ZTiffFile.h"

#include "ZVarMap.h"

namespace {

constexpr int64_t kMaxBytes = 0x40000000;

template <class T>
bool AppendItem(ZImageList<T>& list, T item) {
    if (!list.Grow()) return false;
    list.Append(static_cast<T&&>(item));
    return true;
}

} // namespace

void ZTiffFile::Reset() {
    m_header = ZTiffHeader();
    m_entries.Clear();
    m_entryData.Clear();
    m_file.Clear();
    m_furtherEntries.Clear();
    m_furtherCounts.Clear();
    m_chunks.Clear();
    m_chunksReady = false;
    m_tiled = false;
    ResetBase();
}

bool ZTiffFile::Fail(int32_t code, const char* text) {
    // Reset also clears the error, so it has to come before SetError or the code and text would be
    // lost.
    Reset();
    SetError(code, text);
    return false;
}

bool ZTiffFile::Parse(const uint8_t* data, int32_t length) {
    // The input may lie inside the file kept from the last parse.
    ZBytes previous = m_file;
    Reset();
    if (!data || length < 8) return Fail(kZImageWrongFormat, "not TIFF (too small or NULL)");
    if (uint32_t(length) > kMaxBytes) return Fail(kZImageLimit, "TIFF file exceeds 1GB limit");
    if (!ZTiffSniffHeader(data, length))
        return Fail(kZImageWrongFormat, "not TIFF (magic mismatch)");
    if (!ZTiffReadHeader(data, length, &m_header))
        return Fail(kZImageDamaged, "TIFF header parse failed");
    ZTiffEntry scratch[kMaxEntries];
    uint32_t next = 0;
    int32_t n = ZTiffReadIfd(data, length, m_header.firstIfd, m_header.bigEndian, scratch,
                             kMaxEntries, &next);
    if (n < 0) return Fail(kZImageLimit, "TIFF IFD entry count > kMaxEntries (200)");
    if (n == 0) return Fail(kZImageDamaged, "TIFF IFD parse failed");
    for (int32_t i = 0; i < n; ++i)
        if (!AppendItem(m_entries, scratch[i]))
            return Fail(kZImageNoMemory, "OOM allocating entry array");
    // One slot per entry keeps the indexes equal; it stays empty for values held in the entry
    // itself.
    for (int32_t i = 0; i < n; ++i)
        if (!AppendItem(m_entryData, ZBytes()))
            return Fail(kZImageNoMemory, "OOM allocating entry data array");
    m_file = ZBytes::FromData(data, uint32_t(length));
    if (m_file.Size() != length) return Fail(kZImageNoMemory, "OOM allocating raw buffer");
    if (!CopyEntryData()) return Fail(kZImageNoMemory, "OOM allocating entry data");
    // Damaged tables fail the whole parse, while a file without strip or tile tags still loads.
    if (!LoadChunks()) return Fail(kZImageDamaged, "strip/tile offsets invalid or truncated");
    if (!ReadFurtherIfds(next)) return Fail(kZImageDamaged, "additional IFD chain parse failed");
    SetLoaded(true);
    return true;
}

bool ZTiffFile::CopyEntryData() {
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        ZTiffEntry& e = m_entries[i];
        // In 64 bits, since 8 bytes times a 32-bit count can exceed 32.
        uint64_t bytes = uint64_t(ZTiffTypeSize(e.type)) * e.count;
        // Two SHORTs fit in the entry's value field; three take 6 bytes, and the field is then an
        // offset.
        if (bytes <= 4) continue; // also every type outside 1-12
        if (bytes > uint64_t(kMaxBytes) || uint64_t(e.value) + bytes > uint64_t(m_file.Size())) {
            // A value outside the file doesn't fail the parse. With count 0, TagValue and
            // ReadArray treat the entry as absent, though LoadChunks fails if only one of its two
            // tables was zeroed.
            e.count = 0;
            e.value = 0;
            continue;
        }
        m_entryData[i] = ZBytes::FromData(m_file.Data() + e.value, uint32_t(bytes));
        if (uint64_t(m_entryData[i].Size()) != bytes) return false;
    }
    return true;
}

bool ZTiffFile::ReadFurtherIfds(uint32_t next) {
    // IFD0 comes first, so a link back to it is also found to be a loop. The array can't overflow:
    // each pass that goes on adds one offset and one count, and the loop ends at kMaxFurtherIfds
    // counts.
    uint32_t visited[kMaxFurtherIfds + 1] = {m_header.firstIfd};
    int32_t seen = 1;
    ZTiffEntry scratch[kMaxEntries];
    while (next != 0 && m_furtherCounts.Count() < kMaxFurtherIfds) {
        // A loop fails the parse, whereas reaching the IFD limit just ends the walk.
        for (int32_t i = 0; i < seen; ++i)
            if (visited[i] == next) return false;
        visited[seen++] = next;
        uint32_t after = 0;
        int32_t n = ZTiffReadIfd(m_file.Data(), m_file.Size(), next, m_header.bigEndian, scratch,
                                 kMaxEntries, &after);
        // An IFD that can't be read or has too many entries ends the chain, and those before it
        // are kept.
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i)
            if (!AppendItem(m_furtherEntries, scratch[i])) return false;
        if (!AppendItem(m_furtherCounts, n)) return false;
        next = after;
    }
    return true;
}

bool ZTiffFile::LoadChunks() {
    int32_t offsets = FindEntryIndex(273);
    int32_t counts = offsets >= 0 ? FindEntryIndex(279) : -1;
    bool tiled = false;
    // Tiles are looked for only when strip offsets are absent; strip offsets without counts don't
    // lead here.
    if (offsets < 0) {
        offsets = FindEntryIndex(324);
        counts = offsets >= 0 ? FindEntryIndex(325) : -1;
        tiled = true;
    }
    // Leaves m_chunksReady false, which makes DecodeRgba refuse although the file loads.
    if (offsets < 0 || counts < 0) return true;
    uint32_t n = m_entries[offsets].count;
    if (n != m_entries[counts].count) return false;
    if (n < 1) return true;
    if (n > uint32_t(kMaxChunks)) return false;
    // One block holds both tables, n offsets and then n sizes; n is at most 65536, so n * 8 can't
    // overflow.
    ZBytes table = ZBytes::WithSize(int32_t(n * 8), false);
    if (table.Size() != int32_t(n * 8)) return false;
    uint32_t* starts = reinterpret_cast<uint32_t*>(table.WritableData());
    uint32_t* sizes = starts + n;
    if (!ReadArray(offsets, starts, n) || !ReadArray(counts, sizes, n)) return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        total += sizes[i];
        // Chunks may overlap, each within the file, so the sum of the copies needs its own limit.
        if (total > uint64_t(kMaxBytes)) return false;
        if (uint64_t(starts[i]) + sizes[i] > uint64_t(m_file.Size())) return false;
        ZBytes chunk = ZBytes::FromData(m_file.Data() + starts[i], sizes[i]);
        if (uint32_t(chunk.Size()) != sizes[i] ||
            !AppendItem(m_chunks, static_cast<ZBytes&&>(chunk)))
            return false;
    }
    // Set only after every chunk has been copied, so m_chunksReady stands for a complete list.
    m_tiled = tiled;
    m_chunksReady = true;
    return true;
}

int32_t ZTiffFile::FindEntryIndex(uint16_t tag) const {
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].tag == tag) return i;
    return -1;
}

uint32_t ZTiffFile::TagValue(uint16_t tag) const {
    int32_t i = FindEntryIndex(tag);
    uint32_t v = 0;
    if (i < 0 || !ZTiffEntryValue(m_entries[i], m_header.bigEndian, &v)) return 0;
    return v;
}

uint32_t ZTiffFile::BitsPerSample() const {
    int32_t i = FindEntryIndex(258);
    if (i < 0) return 0;
    uint32_t count = m_entries[i].count;
    // TagValue also takes byte-sized types, which ReadArray refuses. Three values 8, 8, 8 go
    // through ReadArray and give 8.
    if (count == 1) return TagValue(258);
    uint32_t values[8];
    if (count < 2 || count > 8 || !ReadArray(i, values, count)) return 0;
    return values[0];
}

bool ZTiffFile::ReadArray(int32_t entryIndex, uint32_t* values, uint32_t count) const {
    if (entryIndex < 0 || entryIndex >= m_entries.Count() || !values || count < 1) return false;
    const ZTiffEntry& e = m_entries[entryIndex];
    uint32_t size = e.type == 3 || e.type == 8                   ? 2
                    : e.type == 4 || e.type == 9 || e.type == 11 ? 4
                                                                 : 0;
    // Requiring the exact count keeps the writes within the caller's array. BYTE arrays are
    // refused, having size 0 here.
    if (size == 0 || e.count != count) return false;
    uint64_t bytes = uint64_t(size) * count;
    uint8_t field[4];
    const uint8_t* p = field;
    if (bytes <= 4) {
        // The value field as it stands in the file.
        uint32_t v = e.value;
        // Turning the number back into bytes lets one loop read both cases: big-endian SHORTs 8
        // and 9 are held as 0x00080009, become 00 08 00 09 and are read as 8 and 9.
        if (m_header.bigEndian) {
            field[0] = uint8_t(v >> 24), field[1] = uint8_t(v >> 16);
            field[2] = uint8_t(v >> 8), field[3] = uint8_t(v);
        } else {
            field[0] = uint8_t(v), field[1] = uint8_t(v >> 8);
            field[2] = uint8_t(v >> 16), field[3] = uint8_t(v >> 24);
        }
    } else {
        const ZBytes& data = m_entryData[entryIndex];
        if (uint64_t(data.Size()) < bytes) return false;
        p = data.Data();
    }
    for (uint32_t i = 0; i < count; ++i)
        values[i] = size == 2 ? ZTiffRead16(p + 2 * i, m_header.bigEndian)
                              : ZTiffRead32(p + 4 * i, m_header.bigEndian);
    return true;
}

const ZTiffEntry* ZTiffFile::FurtherIfd(int32_t i, int32_t* count) const {
    if (i < 0 || i >= m_furtherCounts.Count()) {
        if (count) *count = 0;
        return nullptr;
    }
    // All further IFDs share one list, so the start is the sum of the counts before: with counts
    // 5, 7, 3, IFD 2 starts at 12. The pointer leads into that list and must not be used after
    // Reset or another Parse.
    int32_t start = 0;
    for (int32_t k = 0; k < i; ++k)
        start += m_furtherCounts[k];
    if (count) *count = m_furtherCounts[i];
    return &m_furtherEntries[start];
}

ZBytes ZTiffFile::Serialize() {
    if (!IsLoaded()) return {};
    return ZBytes(m_file);
}

ZVarMap* ZTiffFile::Describe() {
    // There is no loaded check: on an empty object the numbers come out as 0. Null is returned
    // only when the map can't be created.
    ZVarMap* map = ZVarMap::Create(8);
    if (!map) return nullptr;
    map->SetUInt32(1, Width());
    map->SetUInt32(2, Height());
    map->SetUInt32(3, Compression());
    map->SetUInt32(4, BitsPerSample());
    map->SetUInt8(5, m_header.bigEndian ? 1 : 0);
    map->SetUInt32(6, m_header.firstIfd);
    map->SetUInt32(7, uint32_t(m_entries.Count()));
    map->SetBytes(8, ZBytes(m_file));
    return map;
}
