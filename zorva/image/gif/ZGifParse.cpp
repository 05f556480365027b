/*
 * Reads a whole GIF into the screen fields, the global table and a flat list of blocks that ends
 * with the trailer. Parse walks the introducer bytes and hands each extension or image to a
 * reader, which returns the offset after its block or -1 once it has recorded the error. Sub-block
 * runs are read twice, first to check and measure them and then to copy them, so that each payload
 * needs a single allocation. Any failure empties the object, so a half-read file is never left
 * behind.
 */
#include "ZGifFile.h"
#include "ZImageEndian.h"

#include <cstring>

namespace {

constexpr int32_t kHeaderBytes = 13; // signature and logical screen descriptor
constexpr int32_t kMaxBlocks = 65536;
constexpr int64_t kMaxJoined = 0x40000000;

int32_t TableBytes(uint8_t flags) {
    // The low three bits hold the size exponent less one: flags 0xF7 give 3 * (2 << 7) = 768 bytes
    // for 256 colours.
    return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0;
}

// Sizes of the sub-block run from `start`: *joined payload bytes; returns
// the offset after the terminator or the error of ZGifReadSubBlocks.
int32_t ScanSubBlocks(const uint8_t* data, int32_t start, int32_t end, int64_t* joined) {
    *joined = 0;
    int32_t at = start;
    for (;;) {
        // Reached when the data ends where a length byte or the terminator should be; a payload
        // that runs past the end gives -1 instead. For the bytes 2, A, B, 0 from offset 0 the
        // result is 4 with *joined 2.
        if (at >= end) return -2;
        int32_t n = data[at++];
        if (n == 0) return at;
        // Compared with the bytes left, so that `at + n` is never formed beyond the end.
        if (n > end - at) return -1;
        *joined += n;
        if (*joined > kMaxJoined) return -3;
        at += n;
    }
}

// Copies the payloads of a run already scanned.
void JoinSubBlocks(const uint8_t* data, int32_t at, uint8_t* out) {
    // Has no bounds checks of its own: it relies on ScanSubBlocks having accepted the same run,
    // and on `out` having room for the joined size.
    for (int32_t n = data[at++]; n != 0; n = data[at++]) {
        memcpy(out, data + at, size_t(n));
        out += n;
        at += n;
    }
}

} // namespace

// Bad arguments give -1, the same as a truncated payload. *out is replaced only on success, so the
// caller keeps its old value after any error.
int32_t ZGifReadSubBlocks(const uint8_t* data, int32_t start, int32_t end, ZBytes* out) {
    if (!data || !out || start < 0 || end < start) return -1;
    int64_t joined = 0;
    int32_t after = ScanSubBlocks(data, start, end, &joined);
    if (after < 0) return after;
    ZBytes bytes = ZBytes::WithSize(int32_t(joined), false);
    if (bytes.Size() != joined) return -3;
    if (joined > 0) JoinSubBlocks(data, start, bytes.WritableData());
    *out = static_cast<ZBytes&&>(bytes);
    return after;
}

bool ZGifFile::SniffBytes(const uint8_t* data, int32_t length) {
    return data && length > 12 &&
           (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0);
}

void ZGifFile::Reset() {
    m_screenWidth = m_screenHeight = 0;
    m_screenFlags = m_background = m_aspect = m_version = 0;
    m_globalTable.Clear();
    m_blocks.Clear();
    ResetBase();
}

bool ZGifFile::Fail(int32_t code, const char* text) {
    // Reset comes before SetError, so the code and text are stored on an object that has already
    // been cleared.
    Reset();
    SetError(code, text);
    return false;
}

int32_t ZGifFile::FailOffset(int32_t code, const char* text) {
    // Lets the readers that return an offset report an error in one statement; Parse takes the
    // negative value as already reported.
    Fail(code, text);
    return -1;
}

bool ZGifFile::AppendBlock(uint8_t introducer, uint8_t label, ZBytes&& data) {
    // Room is secured before Append, so running out of memory is reported through Fail, which also
    // drops the blocks gathered so far.
    if (!m_blocks.Grow()) return Fail(kZImageNoMemory, "alloc failed");
    ZGifBlock& block = m_blocks.Append(ZGifBlock());
    block.introducer = introducer;
    block.label = label;
    block.data = static_cast<ZBytes&&>(data);
    return true;
}

// `at` is the offset just after the introducer. The specific codes -3 and -2 have to be tested
// before the general negative case.
int32_t ZGifFile::ReadExtension(const uint8_t* data, int32_t length, int32_t at) {
    if (m_version == 87) return FailOffset(kZImageLimit, "Extension block not allowed in GIF87a");
    if (at >= length) return FailOffset(kZImageDamaged, "ext label missing");
    uint8_t label = data[at++];
    ZBytes payload;
    int32_t after = ZGifReadSubBlocks(data, at, length, &payload);
    if (after == -3) return FailOffset(kZImageNoMemory, "OOM in ext sub-block");
    if (after == -2) return FailOffset(kZImageDamaged, "ext sub-block missing terminator");
    if (after < 0) return FailOffset(kZImageDamaged, "ext sub-block truncated");
    return AppendBlock(kZGifExtension, label, static_cast<ZBytes&&>(payload)) ? after : -1;
}

// Block data: descriptor, local table and code size byte, then the joined
// LZW payloads, built in one allocation.
int32_t ZGifFile::ReadImage(const uint8_t* data, int32_t length, int32_t at) {
    if (length - at < 9) return FailOffset(kZImageDamaged, "image desc truncated");
    int32_t table = TableBytes(data[at + 8]);
    // Subtracting from the length keeps the sum of offsets from overflowing; the test above
    // guarantees that the result is not negative.
    if (length - at - 9 < table) return FailOffset(kZImageDamaged, "LCT truncated");
    int32_t head = 9 + table;
    if (length - at <= head) return FailOffset(kZImageDamaged, "minCodeSize missing");
    // Counts the code size byte into the head. With flags 0x81 the table takes 12 bytes, so head
    // goes from 21 to 22 and the sub-blocks start at at + 22.
    head++;
    int64_t joined = 0;
    int32_t after = ScanSubBlocks(data, at + head, length, &joined);
    if (after == -3) return FailOffset(kZImageNoMemory, "OOM in image sub-block");
    if (after == -2) return FailOffset(kZImageDamaged, "image sub-block missing terminator");
    if (after < 0) return FailOffset(kZImageDamaged, "image sub-block truncated");
    if (head + joined > kMaxJoined)
        return FailOffset(kZImageNoMemory, "alloc failed for image block data");
    ZBytes block = ZBytes::WithSize(int32_t(head + joined), false);
    if (block.Size() != head + joined)
        return FailOffset(kZImageNoMemory, "OOM building image block data");
    memcpy(block.WritableData(), data + at, size_t(head));
    JoinSubBlocks(data, at + head, block.WritableData() + head);
    return AppendBlock(kZGifImage, 0, static_cast<ZBytes&&>(block)) ? after : -1;
}

bool ZGifFile::Parse(const uint8_t* data, int32_t length) {
    Reset();
    if (!data || length < 6 || !(memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0))
        return Fail(kZImageWrongFormat, "not a GIF (signature mismatch)");
    // Tested after the signature, so a cut-off GIF is reported as too short and not as another
    // format.
    if (length <= 12) return Fail(kZImageTooShort, "GIF too small for header");
    if (uint32_t(length) > kZImageMaxFileBytes)
        return Fail(kZImageLimit, "GIF file exceeds 1GB limit");
    m_version = data[4] == '7' ? 87 : 89;
    m_screenWidth = ZImageLe16(data + 6);
    m_screenHeight = ZImageLe16(data + 8);
    m_screenFlags = data[10];
    m_background = data[11];
    m_aspect = data[12];
    if (m_screenWidth == 0 || m_screenHeight == 0)
        return Fail(kZImageDamaged, "LSD width/height cannot be 0");
    int32_t table = TableBytes(m_screenFlags);
    if (length - kHeaderBytes < table) return Fail(kZImageTooShort, "GCT truncated");
    if (table > 0) {
        m_globalTable = ZBytes::FromData(data + kHeaderBytes, uint32_t(table));
        if (m_globalTable.Size() != table) return Fail(kZImageNoMemory, "alloc failed for GCT");
    }
    for (int32_t at = kHeaderBytes + table;;) {
        if (at >= length) return Fail(kZImageDamaged, "GIF missing trailer (0x3B)");
        // Checked before each introducer, so the trailer counts too and must be at most the
        // 65536th block.
        if (m_blocks.Count() >= kMaxBlocks) return Fail(kZImageLimit, "too many blocks (> 65536)");
        uint8_t introducer = data[at++];
        if (introducer == kZGifTrailer) {
            // The trailer is kept as a block of its own, because Serialize writes the blocks as
            // listed and adds no trailer itself. Bytes after it are ignored.
            if (!AppendBlock(kZGifTrailer, 0, ZBytes())) return false;
            SetLoaded(true);
            return true;
        }
        if (introducer == kZGifExtension)
            at = ReadExtension(data, length, at);
        else if (introducer == kZGifImage)
            at = ReadImage(data, length, at);
        else
            return Fail(kZImageDamaged, "unknown block introducer");
        // The reader has already called Fail; calling it again would replace its message with a
        // less exact one.
        if (at < 0) return false;
    }
}
