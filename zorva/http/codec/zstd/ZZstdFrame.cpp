// The frame loop: frame headers, blocks, content size and checksum.
#include "ZAlloc.h"
#include "ZZstd.h"
#include "ZZstdInternal.h"

namespace {

// Decodes a buffer of consecutive frames into one growing output. ZZstdDecode owns the state for
// the length of the call, DecodeAll tells frames apart by their magic number, and DecodeFrame
// reads a header, reserves output and runs DecodeBlock until the block marked last. One cursor
// moves through the input, and the first status other than Done ends the whole decode. Each frame
// resets the tables, repeat offsets and hash but appends its output after that of the frame
// before.
constexpr uint32_t kFrameMagic = 0xFD2FB528u;
constexpr uint32_t kSkippableMagic = 0x184D2A50u; // and the 15 values above

uint64_t LeN(const uint8_t* p, int32_t n) {
    uint64_t v = 0;
    for (int32_t i = 0; i < n; i++)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

bool ReadHeader(ZZstdState* s, ZZstdCursor* c) {
    const uint8_t* d = ZZstdTakeBytes(c, 1);
    if (!d || (*d & 8)) return false;
    bool single = *d & 32;
    s->checksum = *d & 4;
    int32_t dictBytes = (*d & 3) == 3 ? 4 : (*d & 3);
    int32_t sizeCode = *d >> 6;
    // Codes 1, 2 and 3 mean 2, 4 and 8 bytes. Code 0 means no size field, or one byte in a
    // single-segment frame.
    int32_t sizeBytes = sizeCode == 0 ? (single ? 1 : 0) : 1 << sizeCode;
    if (!single) {
        const uint8_t* w = ZZstdTakeBytes(c, 1);
        // 175 is exponent field 21 with 7 eighths, so the base window is at most 2^31 bytes.
        if (!w || *w > 175) return false;
        int64_t window = int64_t(1) << (10 + (*w >> 3));
        // A byte of 11 has exponent field 1 and 3 eighths: 2048 + 3 x 256 = 2816 bytes.
        s->windowSize = window + (window / 8) * (*w & 7);
    }
    const uint8_t* dict = ZZstdTakeBytes(c, dictBytes);
    // A dictionary ID of 0 means that none is needed; frames naming another ID are refused.
    if (!dict || LeN(dict, dictBytes) != 0) return false;
    const uint8_t* size = ZZstdTakeBytes(c, sizeBytes);
    if (!size) return false;
    s->contentSize = -1;
    if (sizeBytes > 0) {
        // The two-byte form stores the size less 256, so a stored 0 means 256.
        uint64_t v = LeN(size, sizeBytes) + (sizeBytes == 2 ? 256 : 0);
        // Sizes must fit a signed value, since -1 marks an unknown size.
        if (v > uint64_t(INT64_MAX)) return false;
        s->contentSize = int64_t(v);
    }
    // A single-segment frame has no window byte, but its size field has at least one byte, so
    // contentSize is known here.
    if (single) s->windowSize = s->contentSize;
    return true;
}

ZDecodeStatus DecodeBlock(ZZstdState* s, uint32_t type, const uint8_t* body, int64_t size) {
    // Type 0 is a raw copy and type 1 repeats one byte size times. Type 3 was refused by
    // DecodeFrame, which leaves type 2, a compressed block.
    if (type == 0 || type == 1) {
        if (size == 0) return ZDecodeStatus::Done;
        ZDecodeStatus st = ZZstdGrowOutput(s, size);
        if (st != ZDecodeStatus::Done) return st;
        if (type == 0)
            memcpy(s->out.data + s->out.size, body, size_t(size));
        else
            memset(s->out.data + s->out.size, body[0], size_t(size));
        s->out.size += size;
        return st;
    }
    ZZstdCursor c{body, size, 0, false};
    const uint8_t* literals = nullptr;
    int64_t count = 0;
    ZDecodeStatus st = ZZstdDecodeLiterals(s, &c, &literals, &count);
    if (st != ZDecodeStatus::Done) return st;
    return ZZstdDecodeSequences(s, &c, literals, count);
}

// A declared size is reserved at once, but never more than a generous ratio
// of the input, so a forged size cannot claim memory the data never fills.
ZDecodeStatus ReserveContent(ZZstdState* s, int64_t inputLeft) {
    if (s->contentSize < 0) return ZDecodeStatus::Done;
    int64_t end = s->out.size + s->contentSize;
    if (end > s->out.limit) return ZDecodeStatus::TooLarge;
    // With 1000 input bytes left, at most 32000 + 1048576 bytes beyond the present output are
    // reserved. The block decoders grow the output further if the data really fills it.
    int64_t cap = s->out.size + inputLeft * 32 + (1 << 20);
    int64_t want = end + 32 < cap ? end + 32 : cap;
    if (want > s->out.limit) want = s->out.limit;
    return ZDecodeOutputReserve(&s->out, want, 64 * 1024);
}

ZDecodeStatus DecodeFrame(ZZstdState* s, ZZstdCursor* c) {
    if (!ReadHeader(s, c)) return ZDecodeStatus::Malformed;
    s->frameStart = s->out.size;
    s->repeat[0] = 1;
    s->repeat[1] = 4;
    s->repeat[2] = 8;
    // Without this a block could reuse tables from the previous frame.
    s->literalLengths.valid = s->offsets.valid = s->matchLengths.valid = false;
    s->huffman.valid = false;
    ZXxh64Begin(&s->hash, 0);
    s->hashed = s->frameStart;
    ZDecodeStatus st = ReserveContent(s, c->remaining);
    for (bool last = false; st == ZDecodeStatus::Done && !last;) {
        const uint8_t* h = ZZstdTakeBytes(c, 3);
        if (!h) return ZDecodeStatus::Malformed;
        // Bit 0 marks the last block, bits 1 and 2 give the type and the upper 21 bits the size.
        // The value 41 is a last raw block of 5 bytes.
        uint32_t header = uint32_t(LeN(h, 3));
        last = header & 1;
        uint32_t type = (header >> 1) & 3;
        int64_t size = header >> 3;
        if (type == 3) return ZDecodeStatus::Malformed;
        // For type 1 the size counts output bytes; the input holds a single byte.
        const uint8_t* body = ZZstdTakeBytes(c, type == 1 ? 1 : size);
        if (!body) return ZDecodeStatus::Malformed;
        st = DecodeBlock(s, type, body, size);
        if (s->checksum) {
            // While the block's output is still in the cache.
            ZXxh64Update(&s->hash, s->out.data + s->hashed, s->out.size - s->hashed);
            s->hashed = s->out.size;
        }
        // Testing after each block stops a frame as soon as it passes its declared size. A frame
        // that falls short is caught after the last block.
        if (s->contentSize >= 0 && s->out.size - s->frameStart > s->contentSize)
            return ZDecodeStatus::Malformed;
    }
    if (st != ZDecodeStatus::Done) return st;
    int64_t produced = s->out.size - s->frameStart;
    if (s->contentSize >= 0 && produced != s->contentSize) return ZDecodeStatus::Malformed;
    if (s->checksum) {
        const uint8_t* sum = ZZstdTakeBytes(c, 4);
        if (!sum) return ZDecodeStatus::Malformed;
        uint64_t h = ZXxh64Digest(&s->hash);
        // The frame stores just the low 32 bits of the hash.
        if (uint32_t(h) != uint32_t(LeN(sum, 4))) return ZDecodeStatus::Malformed;
    }
    return ZDecodeStatus::Done;
}

ZDecodeStatus DecodeAll(ZZstdState* s, ZZstdCursor* c) {
    while (c->remaining >= 4) {
        uint32_t magic = uint32_t(LeN(ZZstdTakeBytes(c, 4), 4));
        // The mask drops the low four bits, so all 16 skippable values match. The length is
        // widened to 64 bits, so a large one stays positive and fails the bounds check.
        if ((magic & 0xFFFFFFF0u) == kSkippableMagic) {
            const uint8_t* size = ZZstdTakeBytes(c, 4);
            if (!size || !ZZstdTakeBytes(c, int64_t(LeN(size, 4)))) return ZDecodeStatus::Malformed;
            continue;
        }
        if (magic != kFrameMagic) return ZDecodeStatus::Malformed;
        ZDecodeStatus st = DecodeFrame(s, c);
        if (st != ZDecodeStatus::Done) return st;
    }
    // One to three leftover bytes cannot hold a magic number and make the input malformed.
    return c->remaining == 0 ? ZDecodeStatus::Done : ZDecodeStatus::Malformed;
}

} // namespace

ZDecodeStatus ZZstdDecode(const void* data, int32_t length, int64_t maxOutput, ZBytes* result) {
    result->Clear();
    ZZstdState* s = static_cast<ZZstdState*>(ZMalloc(sizeof(ZZstdState)));
    if (!s) return ZDecodeStatus::OutOfMemory;
    // Both fields need a value before decoding starts, because the buffer is freed below even when
    // no literals were decoded.
    s->literals = nullptr;
    s->literalsCapacity = 0;
    ZDecodeStatus st = ZDecodeStatus::Malformed;
    // The output is created ahead of the input checks, so it has been set up before
    // ZDecodeOutputEnd even for null or short data.
    if (ZDecodeOutputCreate(&s->out, maxOutput, 64 * 1024) && data && length >= 4) {
        ZZstdCursor c{static_cast<const uint8_t*>(data), length, 0, false};
        st = DecodeAll(s, &c);
    }
    // The output lives inside the state, so it must be finished before the state is freed.
    ZDecodeOutputEnd(&s->out, st, result);
    ZFree(s->literals);
    ZFree(s);
    return st;
}

ZBytes ZZstdDecompress(const void* data, int32_t length, int64_t maxOutput) {
    ZBytes out;
    ZZstdDecode(data, length, maxOutput, &out);
    return out;
}

ZBytes ZZstdDecompressBytes(const ZBytes& input, int64_t maxOutput) {
    return ZZstdDecompress(input.Data(), input.Size(), maxOutput);
}
