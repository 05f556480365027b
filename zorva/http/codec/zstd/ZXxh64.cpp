// XXH64, the published xxHash 64-bit algorithm.
#include "ZUnalignedLoad.h"
#include "ZZstd.h"
#include "ZZstdInternal.h"

#include <cstring>

namespace {

// Computes a 64-bit hash over data that may arrive in pieces. ZXxh64Begin seeds four lanes,
// ZXxh64Update feeds them 32-byte stripes and keeps the remainder in the state's buffer, and
// ZXxh64Digest folds lanes, length and remainder together without changing the state. How the
// input is divided between updates does not affect the result. The sums and products rely on
// unsigned wraparound.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

inline uint64_t Rotl(uint64_t x, int r) {
    // The count must lie between 1 and 63; a count of 0 would shift by 64, which is undefined.
    return (x << r) | (x >> (64 - r));
}

inline uint64_t Round(uint64_t acc, uint64_t input) {
    return Rotl(acc + input * kP2, 31) * kP1;
}

inline uint64_t Merge(uint64_t acc, uint64_t v) {
    return (acc ^ Round(0, v)) * kP1 + kP4;
}

} // namespace

void ZXxh64Begin(ZXxh64State* st, uint64_t seed) {
    st->v[0] = seed + kP1 + kP2;
    st->v[1] = seed + kP2;
    st->v[2] = seed;
    st->v[3] = seed - kP1;
    st->seed = seed;
    st->total = 0;
    st->buffered = 0;
}

void ZXxh64Update(ZXxh64State* st, const uint8_t* p, int64_t n) {
    if (n <= 0) return;
    st->total += uint64_t(n);
    // Fewer than 32 bytes are pending between calls. With 20 pending, 10 more are just stored,
    // while 15 more complete a stripe with 12 and leave 3.
    if (st->buffered + n < 32) {
        memcpy(st->buffer + st->buffered, p, size_t(n));
        st->buffered += int32_t(n);
        return;
    }
    const uint8_t* end = p + n;
    if (st->buffered > 0) {
        int32_t take = 32 - st->buffered;
        memcpy(st->buffer + st->buffered, p, size_t(take));
        p += take;
        for (int i = 0; i < 4; i++)
            st->v[i] = Round(st->v[i], ZLoadUnaligned64(st->buffer + 8 * i));
        st->buffered = 0;
    }
    uint64_t v1 = st->v[0], v2 = st->v[1], v3 = st->v[2], v4 = st->v[3];
    for (; end - p >= 32; p += 32) {
        v1 = Round(v1, ZLoadUnaligned64(p));
        v2 = Round(v2, ZLoadUnaligned64(p + 8));
        v3 = Round(v3, ZLoadUnaligned64(p + 16));
        v4 = Round(v4, ZLoadUnaligned64(p + 24));
    }
    st->v[0] = v1;
    st->v[1] = v2;
    st->v[2] = v3;
    st->v[3] = v4;
    st->buffered = int32_t(end - p);
    memcpy(st->buffer, p, size_t(st->buffered));
}

uint64_t ZXxh64Digest(const ZXxh64State* st) {
    uint64_t h;
    // The total decides, not the buffer: exactly 32 bytes leave the buffer empty although the
    // lanes hold data.
    if (st->total >= 32) {
        const uint64_t* v = st->v;
        h = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
        h = Merge(Merge(Merge(Merge(h, v[0]), v[1]), v[2]), v[3]);
    } else {
        h = st->seed + kP5;
    }
    h += st->total;
    const uint8_t* p = st->buffer;
    const uint8_t* end = p + st->buffered;
    // At most 31 bytes remain, taken as words of 8, then one of 4, then single bytes: 31 is 3 x 8
    // + 4 + 3.
    for (; end - p >= 8; p += 8)
        h = Rotl(h ^ Round(0, ZLoadUnaligned64(p)), 27) * kP1 + kP4;
    if (end - p >= 4) {
        h = Rotl(h ^ (uint64_t(ZLoadUnaligned32(p)) * kP1), 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; p++)
        h = Rotl(h ^ (*p * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

uint64_t ZXxh64(const void* data, int64_t length, uint64_t seed) {
    ZXxh64State st;
    ZXxh64Begin(&st, seed);
    if (data) ZXxh64Update(&st, static_cast<const uint8_t*>(data), length);
    return ZXxh64Digest(&st);
}
