// The stream: window size, the meta-block loop and the entry points.
#include "ZAlloc.h"
#include "ZBrotli.h"
#include "ZBrotliInternal.h"

namespace {

// WBITS, or 0 for the large-window marker.
int32_t ReadWindowBits(ZBrotliBitReader* r) {
    if (!ZBrotliReadBits(r, 1)) return 16;
    uint32_t n = ZBrotliReadBits(r, 3);
    if (n != 0) return 17 + int32_t(n);
    uint32_t m = ZBrotliReadBits(r, 3);
    if (m == 1) return 0;
    return m == 0 ? 17 : 8 + int32_t(m);
}

// A metadata block: skipped whole.
bool SkipMetadata(ZBrotliBitReader* r) {
    if (ZBrotliReadBits(r, 1)) return false; // reserved
    int32_t bytes = int32_t(ZBrotliReadBits(r, 2));
    int64_t skip = 0;
    for (int32_t i = 0; i < bytes; i++)
        skip |= int64_t(ZBrotliReadBits(r, 8)) << (8 * i);
    if (bytes > 0) skip++;
    if (r->error) return false;
    ZBrotliAlignToByte(r);
    if (skip > r->size - r->position) return false;
    r->position += int32_t(skip);
    return true;
}

ZDecodeStatus Uncompressed(ZBrotliState* s, int64_t length) {
    ZBrotliBitReader* r = &s->in;
    ZBrotliAlignToByte(r);
    if (length > r->size - r->position) return ZDecodeStatus::Malformed;
    ZDecodeStatus st = ZBrotliGrowOutput(s, length);
    if (st != ZDecodeStatus::Done) return st;
    memcpy(s->out.data + s->out.size, r->input + r->position, size_t(length));
    s->out.size += length;
    r->position += int32_t(length);
    return st;
}

ZDecodeStatus Compressed(ZBrotliState* s, int64_t length) {
    ZDecodeStatus st = ZBrotliReadMetaBlockHeader(s);
    if (st != ZDecodeStatus::Done) return st;
    s->metaEnd = s->out.size + length;
    // The whole meta-block at once, with room for word-sized copies if allowed.
    st = ZBrotliGrowOutput(s, length + 16);
    if (st == ZDecodeStatus::TooLarge) st = ZBrotliGrowOutput(s, length);
    if (st != ZDecodeStatus::Done) return st;
    return ZBrotliDecodeCommands(s);
}

ZDecodeStatus DecodeStream(ZBrotliState* s) {
    ZBrotliBitReader* r = &s->in;
    int32_t wbits = ReadWindowBits(r);
    if (wbits == 0) return ZDecodeStatus::Malformed;
    s->windowSize = (int64_t(1) << wbits) - 16;
    for (;;) {
        bool last = ZBrotliReadBits(r, 1);
        if (last && ZBrotliReadBits(r, 1)) break; // ISLASTEMPTY
        uint32_t nibbles = ZBrotliReadBits(r, 2);
        if (r->error) return ZDecodeStatus::Malformed;
        if (nibbles == 3) {
            if (!SkipMetadata(r)) return ZDecodeStatus::Malformed;
            if (last) break;
            continue;
        }
        int64_t length = int64_t(ZBrotliReadBits(r, int32_t(4 * (nibbles + 4)))) + 1;
        bool raw = !last && ZBrotliReadBits(r, 1);
        if (r->error) return ZDecodeStatus::Malformed;
        ZDecodeStatus st = raw ? Uncompressed(s, length) : Compressed(s, length);
        if (st != ZDecodeStatus::Done) return st;
        if (last) break;
    }
    return r->error ? ZDecodeStatus::Malformed : ZDecodeStatus::Done;
}

// Room for 16 times the input at once (text comes out of Brotli 4 to 12
// times larger, JSON more): growing a large output later moves the bytes
// already written. Only address space: pages never written are never
// backed, and the finished output shrinks to its size. A reservation the
// system refuses leaves the growth to each meta-block.
void ReserveFromInput(ZDecodeOutput* out, int64_t length) {
    int64_t guess = length * 16;
    ZDecodeOutputReserve(out, guess < out->limit ? guess : out->limit, 64 * 1024);
}

} // namespace

ZDecodeStatus ZBrotliGrowOutput(ZBrotliState* s, int64_t n) {
    return ZDecodeOutputReserve(&s->out, s->out.size + n, 64 * 1024);
}

ZDecodeStatus ZBrotliDecode(const void* data, int32_t length, int64_t maxOutput, ZBytes* result) {
    result->Clear();
    auto* s = static_cast<ZBrotliState*>(ZMalloc(sizeof(ZBrotliState)));
    if (!s) return ZDecodeStatus::OutOfMemory;
    s->arena = ZBrotliArena{nullptr, 0, 0};
    s->ring[0] = 16;
    s->ring[1] = 15;
    s->ring[2] = 11;
    s->ring[3] = 4; // the most recent
    s->ringIndex = 0;
    ZDecodeStatus st = ZDecodeStatus::Malformed;
    if (ZDecodeOutputCreate(&s->out, maxOutput, 64 * 1024) && data && length >= 1) {
        s->in = ZBrotliBitReader{static_cast<const uint8_t*>(data), length, 0, 0, 0, false};
        ReserveFromInput(&s->out, length);
        st = DecodeStream(s);
    }
    ZDecodeOutputEnd(&s->out, st, result);
    ZFree(s->arena.entries);
    ZFree(s);
    return st;
}

ZBytes ZBrotliDecompress(const void* data, int32_t length, int64_t maxOutput) {
    ZBytes out;
    ZBrotliDecode(data, length, maxOutput, &out);
    return out;
}

ZBytes ZBrotliDecompressBytes(const ZBytes& input, int64_t maxOutput) {
    return ZBrotliDecompress(input.Data(), input.Size(), maxOutput);
}
