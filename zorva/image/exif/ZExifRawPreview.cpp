// The largest embedded JPEG of a TIFF-based raw that the JPEG decoder can
// read, breadth first over IFD0, its chain and the SubIFDs.
#include "ZExifInfo.h"

namespace {

constexpr int32_t kMaxIfds = 64;
constexpr int32_t kIfdCapacity = 256;

// The queue only grows and its slots are not reused, so 64 is the limit for the whole search,
// duplicates included.
struct Search {
    const uint8_t* data;
    int64_t length;
    bool be;
    uint32_t queue[kMaxIfds];
    int32_t queued = 0;
    uint32_t bestOffset = 0, bestLength = 0;
};

void Enqueue(Search& s, uint32_t offset) {
    // Offset 0 marks the end of an IFD chain. Once the queue is full, further offsets are dropped
    // silently.
    if (offset != 0 && s.queued < kMaxIfds) s.queue[s.queued++] = offset;
}

bool Single(const ZTiffEntry* e, int32_t n, uint16_t tag, bool be, uint32_t* v) {
    ZTiffEntry entry;
    return ZTiffFindEntry(e, n, tag, &entry) && ZTiffEntryValue(entry, be, v);
}

// The first frame header is baseline, extended or progressive Huffman, the
// kinds the JPEG decoder reads: a raw's sensor data often sits in a larger
// lossless (SOF3) stream. Segments are walked as the JPEG parser walks them.
bool DecodableFrame(const uint8_t* p, int64_t length) {
    // Starts past the FF D8 that Consider has already checked.
    int64_t at = 2;
    while (at + 1 < length) {
        if (p[at] != 0xFF) return false;
        uint8_t marker = p[at + 1];
        // In a run of FF bytes only one is consumed, so the last can still pair with the marker:
        // FF FF C0 is read as C0 on the second pass.
        at += marker == 0xFF ? 1 : 2;
        if (marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
        // C4, C8 and CC lie in the frame range but are not frame headers. The first real one
        // decides: C0 to C2 pass, C3 and above fail.
        bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return marker <= 0xC2;
        if (at + 2 > length) return false;
        int32_t size = p[at] << 8 | p[at + 1];
        if (size < 2) return false;
        // The size may lead past the end; the loop condition then stops the walk and the stream is
        // refused.
        at += size;
    }
    return false;
}

void Consider(Search& s, uint32_t offset, uint32_t length) {
    // The range must be proven before the two signature bytes are read, and a length of 0 or 1
    // would not hold them.
    if (length <= 1 || int64_t(offset) + length > s.length) return;
    if (s.data[offset] != 0xFF || s.data[offset + 1] != 0xD8) return;
    // Of equally long streams the first found stays. The marker walk comes last, so it is spent
    // only on a stream that would win.
    if (length <= s.bestLength || !DecodableFrame(s.data + offset, length)) return;
    s.bestOffset = offset;
    s.bestLength = length;
}

void Candidates(Search& s, const ZTiffEntry* e, int32_t n) {
    uint32_t offset = 0, length = 0, compression = 0;
    if (Single(e, n, 513, s.be, &offset) && Single(e, n, 514, s.be, &length))
        Consider(s, offset, length);
    ZTiffEntry strips, counts;
    // With a count of 1 the value fields hold the strip's offset and length themselves. An image
    // cut into several strips is not one continuous JPEG stream and is passed over.
    if (Single(e, n, 259, s.be, &compression) && (compression == 6 || compression == 7) &&
        ZTiffFindEntry(e, n, 273, &strips) && ZTiffFindEntry(e, n, 279, &counts) &&
        strips.count == 1 && counts.count == 1 && ZTiffEntryValue(strips, s.be, &offset) &&
        ZTiffEntryValue(counts, s.be, &length))
        Consider(s, offset, length);
}

void QueueSubIfds(Search& s, const ZTiffEntry* e, int32_t n) {
    ZTiffEntry sub;
    if (!ZTiffFindEntry(e, n, 330, &sub) || sub.count < 1 || sub.count > 64) return;
    // A single offset sits in the value field. Two or more do not fit in its 4 bytes, so the field
    // then points to an array of 32-bit offsets.
    if (sub.count == 1) {
        uint32_t v = 0;
        if (ZTiffEntryValue(sub, s.be, &v)) Enqueue(s, v);
        return;
    }
    // Checks the whole array at once for the loop below: value 1000 with count 3 needs at least
    // 1012 bytes.
    if (int64_t(sub.value) + int64_t(sub.count) * 4 > s.length) return;
    for (uint32_t i = 0; i < sub.count; ++i)
        Enqueue(s, ZTiffRead32(s.data + sub.value + 4 * i, s.be));
}

} // namespace

bool ZExifFindRawPreview(const uint8_t* data, int64_t length, ZBytes* out) {
    if (!data || !out || length < 8 || length > 0x40000000) return false;
    ZExifInfo scratch;
    ZTiffHeader header;
    // The scratch parse only proves that this is a TIFF with a readable IFD0; the search itself
    // reads the caller's bytes.
    if (!scratch.ParseTiff(data, length) || scratch.Payload().Size() <= 7 ||
        !ZTiffReadHeader(data, length, &header))
        return false;
    Search s{data, length, header.bigEndian, {}};
    ZTiffEntry entries[kIfdCapacity];
    uint32_t visited[kMaxIfds];
    int32_t seen = 0, read = 0;
    Enqueue(s, header.firstIfd);
    // The queue grows while head walks it, which gives the breadth-first order.
    for (int32_t head = 0; head < s.queued && read < kMaxIfds; ++head) {
        uint32_t offset = s.queue[head];
        bool again = false;
        for (int32_t i = 0; i < seen; ++i)
            again = again || visited[i] == offset;
        // Skipping offsets already visited ends cycles, such as a directory whose next pointer
        // leads back to itself.
        if (offset == 0 || int64_t(offset) + 2 > length || again) continue;
        visited[seen++] = offset;
        // Counts attempts, unreadable directories too, which also keeps visited within its 64
        // slots.
        ++read;
        uint32_t next = 0;
        int32_t n = ZTiffReadIfd(data, length, offset, s.be, entries, kIfdCapacity, &next);
        if (n <= 0) continue;
        Candidates(s, entries, n);
        Enqueue(s, next);
        QueueSubIfds(s, entries, n);
    }
    if (s.bestLength == 0) return false;
    *out = ZBytes::FromData(data + s.bestOffset, s.bestLength);
    return out->Size() == int32_t(s.bestLength);
}
