// The literals section of a compressed block.
#include "ZAlloc.h"
#include "ZZstdInternal.h"

namespace {

// Scratch bytes after the literals, so copies may move whole words.
constexpr int64_t kLiteralSlack = 32;

// The stored capacity includes the kLiteralSlack bytes, so asking again for the same n does not
// reallocate. On failure the state's pointer and capacity stay as they were.
bool ReserveLiterals(ZZstdState* s, int64_t n) {
    if (n + kLiteralSlack <= s->literalsCapacity) return true;
    void* p = ZRealloc(s->literals, uint64_t(n + kLiteralSlack));
    if (!p) return false;
    s->literals = static_cast<uint8_t*>(p);
    s->literalsCapacity = n + kLiteralSlack;
    return true;
}

// Little-endian value of n bytes. n must be at most 4: a fifth byte would need a shift of 32 on a
// 32-bit value.
uint32_t LeN(const uint8_t* p, int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; i++)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

} // namespace

ZDecodeStatus ZZstdDecodeLiterals(ZZstdState* s, ZZstdCursor* c, const uint8_t** literals,
                                  int64_t* count) {
    if (c->remaining < 1) return ZDecodeStatus::Malformed;
    uint32_t b0 = c->data[0], type = b0 & 3, format = (b0 >> 2) & 3;
    if (type < 2) {
        // Raw and RLE: the size in 5, 12 or 20 bits.
        int32_t head = format == 1 ? 2 : format == 3 ? 3 : 1;
        const uint8_t* h = ZZstdTakeBytes(c, head);
        if (!h) return ZDecodeStatus::Malformed;
        // In the one-byte form only the low format bit is fixed at 0; the high one already belongs
        // to the size. With b0 = 0x58, format is 2 and the size is 0x58 >> 3 = 11.
        uint32_t size = head == 1 ? b0 >> 3 : LeN(h, head) >> 4;
        const uint8_t* body = ZZstdTakeBytes(c, type == 0 ? size : 1);
        if (!body) return ZDecodeStatus::Malformed;
        if (!ReserveLiterals(s, size)) return ZDecodeStatus::OutOfMemory;
        if (type == 0)
            memcpy(s->literals, body, size);
        else
            memset(s->literals, *body, size);
        *literals = s->literals;
        *count = size;
        return ZDecodeStatus::Done;
    }
    // Compressed (with a tree) and treeless (the frame's last tree).
    int32_t head = format < 2 ? 3 : format == 2 ? 4 : 5;
    // Four flag bits and two sizes fill the header exactly: 4 + 20 bits in 3 bytes, 4 + 28 in 4, 4
    // + 36 in 5.
    int32_t bits = format < 2 ? 10 : format == 2 ? 14 : 18;
    const uint8_t* h = ZZstdTakeBytes(c, head);
    if (!h) return ZDecodeStatus::Malformed;
    uint64_t v = LeN(h, head > 4 ? 4 : head) | (head > 4 ? uint64_t(h[4]) << 32 : 0);
    int64_t size = int64_t((v >> 4) & ((1u << bits) - 1));
    int64_t packed = int64_t((v >> (4 + bits)) & ((1u << bits) - 1));
    const uint8_t* body = ZZstdTakeBytes(c, packed);
    if (!body) return ZDecodeStatus::Malformed;
    // Bounded to the packed bytes. After a tree has been read, what is left in this cursor is the
    // stream data; a treeless section leaves it untouched, so the whole body is streams.
    ZZstdCursor tree{body, packed, 0, false};
    if (type == 2) {
        if (!ZZstdReadHuffmanTree(&tree, &s->huffman)) return ZDecodeStatus::Malformed;
    } else if (!s->huffman.valid) {
        return ZDecodeStatus::Malformed;
    }
    if (!ReserveLiterals(s, size)) return ZDecodeStatus::OutOfMemory;
    bool ok =
        format == 0
            ? ZZstdDecodeHuffmanStream(&s->huffman, tree.data, tree.remaining, s->literals, size)
            : ZZstdDecodeHuffmanStreams4(&s->huffman, tree.data, tree.remaining, s->literals, size);
    if (!ok) return ZDecodeStatus::Malformed;
    *literals = s->literals;
    *count = size;
    return ZDecodeStatus::Done;
}
