/*
 * Computes 16-byte digests that identify messages, by Message-ID, header block or whole content,
 * and converts them to and from hex. Each is a SHA-256 cut to its first 16 bytes, so a digest
 * taken from a file in pieces equals the one taken from the same bytes in memory. The functions
 * share no changing state.
 */
#include "EMMailDigest.h"

#include "EMProtocolText.h"
#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZFile.h"
#include "ZSha256.h"

#include <cstring>

namespace {

// Marks of the hex table: a byte that is no hex digit, an upper-case one.
constexpr uint8_t kNotHex = 0x80;
constexpr uint8_t kUpper = 0x40;

EMMailDigest Truncated(const uint8_t full[32]) {
    EMMailDigest d;
    memcpy(d.bytes, full, sizeof d.bytes);
    return d;
}

EMMailDigest Digest(const uint8_t* bytes, int64_t length) {
    uint8_t full[32];
    ZSha256::Hash(bytes, int32_t(length), full);
    return Truncated(full);
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

namespace EMProtocol {

// The bytes are hashed as they stand, so IDs that differ only in letter case give different
// digests.
bool MessageIdDigest(const char* text, int32_t length, EMMailDigest* out) {
    *out = EMMailDigest{};
    if (!text || length <= 0) return false;
    int32_t from = 0, to = length;
    const void* open = memchr(text, '<', size_t(length));
    // For "x <a@b> y" from becomes 2 and to becomes 7, leaving "<a@b>" with its brackets. The
    // search for '>' starts at the '<', so an earlier '>' is ignored. Without a closing one the
    // text runs to its end and is then trimmed.
    if (open) {
        from = int32_t(static_cast<const char*>(open) - text);
        const void* close = memchr(text + from, '>', size_t(length - from));
        if (close) to = int32_t(static_cast<const char*>(close) - text) + 1;
    }
    while (from < to && Blank(text[from]))
        from++;
    while (to > from && Blank(text[to - 1]))
        to--;
    if (from == to) return false;
    *out = Digest(reinterpret_cast<const uint8_t*>(text) + from, to - from);
    return true;
}

EMMailDigest HeaderDigest(const uint8_t* bytes, int64_t length) {
    return Digest(bytes, HeaderBlockLength(bytes, length));
}

EMMailDigest HeaderDigest(const ZBytes& message) {
    return HeaderDigest(message.Data(), message.Size());
}

EMMailDigest WholeDigest(const ZBytes& message) {
    return Digest(message.Data(), message.Size());
}

// When opening or allocating fails, size and out stay untouched. After a read that failed or came
// out at another length they are written all the same, so use them only on true.
bool FileDigest(const char* path, uint64_t* size, EMMailDigest* out) {
    constexpr int32_t kPiece = 64 * 1024;
    ZFile file;
    if (!path || !file.OpenRead(path)) return false;
    uint64_t expected = file.Size();
    auto* piece = static_cast<uint8_t*>(ZMalloc(kPiece));
    if (!piece) return false;
    ZSha256 context;
    ZSha256::Init(&context);
    uint64_t total = 0;
    int32_t count = kPiece;
    // A piece that is not full ends the loop, be it the end of the file or an error. A file of
    // 150000 bytes is read as 65536, 65536 and 18928, and one of exactly 65536 needs a second read
    // that returns 0.
    while (count == kPiece) {
        count = file.ReadInto(piece, kPiece);
        if (count > 0) ZSha256::Update(&context, piece, count);
        total += count > 0 ? uint64_t(count) : 0;
    }
    ZFree(piece);
    ZSha256::Final(&context);
    *out = Truncated(context.state);
    *size = total;
    // A file that failed or changed size while it was read is not known.
    return count >= 0 && total == expected;
}

void AppendDigestHex(ZString& out, const EMMailDigest& digest) {
    char hex[kDigestHexLength + 1];
    ZAscii::HexEncode(digest.bytes, sizeof digest.bytes, hex);
    hex[kDigestHexLength] = 0;
    out.AppendCString(hex);
}

// The caller must supply at least kDigestHexLength readable bytes, since no terminator is looked
// for. The output is overwritten even when the result is false.
bool ParseDigestHex(const char* text, EMMailDigest* out, bool lowerOnly) {
    // Without a branch per digit: one table look-up each, marks gathered.
    static constexpr struct Table {
        uint8_t value[256];
        constexpr Table() : value() {
            for (int32_t c = 0; c < 256; c++)
                value[c] = kNotHex;
            for (int32_t c = '0'; c <= '9'; c++)
                value[c] = uint8_t(c - '0');
            for (int32_t c = 'a'; c <= 'f'; c++)
                value[c] = uint8_t(c - 'a' + 10);
            for (int32_t c = 'A'; c <= 'F'; c++)
                value[c] = uint8_t(kUpper | (c - 'A' + 10));
        }
    } kTable;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    uint8_t marks = 0;
    for (int32_t i = 0; i < kDigestHexLength; i += 2) {
        uint8_t high = kTable.value[bytes[i]], low = kTable.value[bytes[i + 1]];
        // Digit values stay below 16, so OR-ing them can never set a mark by accident. "4B" gives
        // 0x04 and 0x4B, which form the byte 0x4B, and the gathered 0x40 makes lowerOnly refuse
        // it.
        marks |= high | low;
        out->bytes[i / 2] = uint8_t((high & 15) << 4 | (low & 15));
    }
    return !(marks & kNotHex) && !(lowerOnly && (marks & kUpper));
}

bool SameDigest(const EMMailDigest& a, const EMMailDigest& b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

bool DigestBefore(const EMMailDigest& a, const EMMailDigest& b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

} // namespace EMProtocol
