// The AES-NI backend: key expansion, single blocks and an interleaved
// counter-mode loop. Functions carry their own target attribute, so the rest
// of the library builds for the baseline processor.
#include "ZAes.h"

#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>
#include <immintrin.h>

// The intrinsics compile only inside a function whose target enables them, so helpers that use AES
// instructions carry the attribute as well as their callers.
#define Z_AESNI __attribute__((target("aes,sse2")))

namespace {

Z_AESNI inline __m128i Expand128Step(__m128i key, __m128i assist) {
    // Lane 3 of the assist value is the last key word after SubWord, RotWord and the round
    // constant; it is copied to all four lanes because each new word includes it.
    assist = _mm_shuffle_epi32(assist, 0xff);
    // Three shift-and-XOR steps build running XORs. Words (a, b, c, d) become (a, a^b, b^c, c^d),
    // then (a, b, a^c, b^d), then (a, a^b, a^b^c, a^b^c^d), which is the chain where each new word
    // depends on the one before.
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// Second half of a 256-bit step: SubWord without RotWord or constant.
Z_AESNI inline __m128i Expand256OddStep(__m128i key, __m128i prev) {
    // Lane 2 of the assist value is the last word of prev after SubWord alone, hence 0xaa here
    // where the other step takes lane 3 with 0xff.
    __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(prev, 0), 0xaa);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// SubWord through the last-round instruction: with the word in every column
// ShiftRows has no effect, and the zero round key adds nothing.
Z_AESNI inline uint32_t SubWord(uint32_t w) {
    __m128i v = _mm_aesenclast_si128(_mm_set1_epi32((int)w), _mm_setzero_si128());
    return (uint32_t)_mm_cvtsi128_si32(v);
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The fixed first twelve bytes of the counter block, last word zero.
inline __m128i CounterPrefix(const uint8_t counter[16]) {
    // _mm_set_epi32 takes the highest lane first, so counter bytes 0..3 go to the lowest lane and
    // the bytes keep their memory order.
    return _mm_set_epi32(0, (int)Load32(counter + 8), (int)Load32(counter + 4),
                         (int)Load32(counter));
}

Z_AESNI inline __m128i CounterBlock(__m128i prefix, uint32_t value) {
    // The swap makes the number big-endian and the 12-byte shift moves it to bytes 12..15, so
    // value 2 ends the block with 00 00 00 02. The OR works because the prefix is zero there.
    __m128i last = _mm_slli_si128(_mm_cvtsi32_si128((int)__builtin_bswap32(value)), 12);
    return _mm_or_si128(prefix, last);
}

inline uint32_t CounterValue(const uint8_t counter[16]) {
    return __builtin_bswap32(Load32(counter + 12));
}

inline void SetCounterValue(uint8_t counter[16], uint32_t value) {
    uint32_t be = __builtin_bswap32(value);
    memcpy(counter + 12, &be, 4);
}

// Encrypts N blocks with their rounds interleaved, then XORs them into out.
// The block loops are unrolled so the N states stay in registers.
template <int N>
Z_AESNI inline void CtrGroup(const __m128i* rk, int32_t rounds, __m128i prefix, uint32_t* value,
                             const uint8_t* in, uint8_t* out) {
    __m128i b[N];
#pragma GCC unroll 8
    // Counter values wrap modulo 2^32: starting at 0xfffffffe, a group of four uses 0xfffffffe,
    // 0xffffffff, 0 and 1.
    for (int i = 0; i < N; i++)
        b[i] = _mm_xor_si128(CounterBlock(prefix, *value + (uint32_t)i), rk[0]);
    *value += N;
    for (int32_t r = 1; r < rounds; r++) {
        const __m128i k = rk[r];
#pragma GCC unroll 8
        for (int i = 0; i < N; i++)
            b[i] = _mm_aesenc_si128(b[i], k);
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; i++) {
        b[i] = _mm_aesenclast_si128(b[i], rk[rounds]);
        // Each input block is loaded before the same position is stored, which is what makes
        // in-place use work.
        __m128i d = _mm_loadu_si128((const __m128i*)(in + 16 * i));
        _mm_storeu_si128((__m128i*)(out + 16 * i), _mm_xor_si128(d, b[i]));
    }
}

} // namespace

Z_AESNI void ZAes::ExpandKey128AesNi(const uint8_t* key, uint8_t out[15][16]) {
    __m128i k = _mm_loadu_si128((const __m128i*)key);
    __m128i* o = (__m128i*)out;
    _mm_storeu_si128(o + 0, k);
#define Z_STEP(i, rcon)                                                                            \
    k = Expand128Step(k, _mm_aeskeygenassist_si128(k, rcon));                                      \
    _mm_storeu_si128(o + i, k)
    // Each step makes one round key from the previous one, filling slots 1..10 after the raw key
    // in slot 0. The constants double in the AES field, so 0x80 is followed by 0x1b and then 0x36.
    Z_STEP(1, 0x01);
    Z_STEP(2, 0x02);
    Z_STEP(3, 0x04);
    Z_STEP(4, 0x08);
    Z_STEP(5, 0x10);
    Z_STEP(6, 0x20);
    Z_STEP(7, 0x40);
    Z_STEP(8, 0x80);
    Z_STEP(9, 0x1b);
    Z_STEP(10, 0x36);
#undef Z_STEP
}

Z_AESNI void ZAes::ExpandKey256AesNi(const uint8_t* key, uint8_t out[15][16]) {
    __m128i a = _mm_loadu_si128((const __m128i*)key);
    __m128i b = _mm_loadu_si128((const __m128i*)(key + 16));
    __m128i* o = (__m128i*)out;
    _mm_storeu_si128(o + 0, a);
    _mm_storeu_si128(o + 1, b);
// a and b are the two halves of the latest eight key words. Each step derives a from the old b,
// then b from the new a, so the order matters. Step 14 stores only a, because slot 14 is the last
// of the 15 round keys.
#define Z_STEP(i, rcon)                                                                            \
    a = Expand128Step(a, _mm_aeskeygenassist_si128(b, rcon));                                      \
    _mm_storeu_si128(o + i, a);                                                                    \
    if (i < 14) {                                                                                  \
        b = Expand256OddStep(b, a);                                                                \
        _mm_storeu_si128(o + i + 1, b);                                                            \
    }
    Z_STEP(2, 0x01);
    Z_STEP(4, 0x02);
    Z_STEP(6, 0x04);
    Z_STEP(8, 0x08);
    Z_STEP(10, 0x10);
    Z_STEP(12, 0x20);
    Z_STEP(14, 0x40);
#undef Z_STEP
}

// Six-word keys do not fit the four-word assist pattern, so they are
// expanded word by word as FIPS 197 writes it.
Z_AESNI void ZAes::ExpandKey192AesNi(const uint8_t* key, uint8_t out[15][16]) {
    // Twelve rounds need 13 round keys of four words, 52 in all.
    uint32_t w[4 * 13];
    for (int i = 0; i < 6; i++)
        w[i] = Load32(key + 4 * i);
    uint32_t rcon = 1;
    for (int i = 6; i < 4 * 13; i++) {
        uint32_t t = w[i - 1];
        // Every sixth word gets the rotation, substitution and constant. That happens at i = 6,
        // 12, ..., 48, which uses the eight constants 0x01 to 0x80.
        if (i % 6 == 0) {
            t = SubWord((t >> 8) | (t << 24)) ^ rcon; // little-endian words: RotWord is >> 8
            rcon = (rcon << 1) ^ (0x1b & (0u - (rcon >> 7)));
        }
        w[i] = w[i - 6] ^ t;
    }
    // Copies 52 * 4 = 208 bytes, so the last two of the 15 slots in out are not written.
    memcpy(out, w, sizeof w);
    ZSecureZero(w, sizeof w);
}

void ZAes::ExpandKeyAesNi(const uint8_t* key, int32_t length, ZAes* schedule) {
    alignas(16) uint8_t local[15][16] = {};
    // Cleared first so that slots above the last round key, or the whole area for an unsupported
    // length, hold zeros and not an earlier key.
    memset(schedule->roundKeys, 0, sizeof schedule->roundKeys);
    int32_t rounds = 0;
    if (length == 16) {
        ExpandKey128AesNi(key, local);
        rounds = 10;
    } else if (length == 24) {
        ExpandKey192AesNi(key, local);
        rounds = 12;
    } else if (length == 32) {
        ExpandKey256AesNi(key, local);
        rounds = 14;
    }
    // Copies the rounds + 1 keys in use, 11 * 16 = 176 bytes for a 16-byte key. The round count is
    // not stored in the schedule here; SetKey does that.
    if (rounds != 0) memcpy(schedule->roundKeys, local, 16 * (size_t)(rounds + 1));
    ZSecureZero(local, sizeof local);
}

Z_AESNI void ZAes::EncryptBlockAesNi(const uint8_t (*roundKeys)[16], int32_t rounds,
                                     const uint8_t* in, uint8_t* out) {
    if (out == nullptr) return;
    // The round count doubles as an index into the keys, so other values are turned away before rk
    // + rounds is read.
    if (roundKeys == nullptr || in == nullptr || (rounds != 10 && rounds != 12 && rounds != 14)) {
        memset(out, 0, 16);
        return;
    }
    const __m128i* rk = (const __m128i*)roundKeys;
    // The input is read in full before out is written, so both may be the same block. Unaligned
    // loads put no alignment demand on the callers' buffers.
    __m128i b = _mm_xor_si128(_mm_loadu_si128((const __m128i*)in), _mm_loadu_si128(rk));
    for (int32_t r = 1; r < rounds; r++)
        b = _mm_aesenc_si128(b, _mm_loadu_si128(rk + r));
    b = _mm_aesenclast_si128(b, _mm_loadu_si128(rk + rounds));
    _mm_storeu_si128((__m128i*)out, b);
}

void ZAes::CtrXorAesNi(const uint8_t (*roundKeys)[16], int32_t rounds, uint8_t counter[16],
                       const uint8_t* in, int32_t length, uint8_t* out) {
    // This function has no target attribute itself and hands over to the one that does.
    CtrBlocksAesNi(roundKeys, rounds, counter, in, length, out);
}

Z_AESNI void ZAes::CtrBlocksAesNi(const uint8_t (*roundKeys)[16], int32_t rounds,
                                  uint8_t counter[16], const uint8_t* in, int32_t length,
                                  uint8_t* out) {
    if (length < 1 || roundKeys == nullptr || counter == nullptr || in == nullptr || out == nullptr)
        return;
    if ((rounds != 10 && rounds != 12 && rounds != 14) || ZMemOverlapsElsewhere(out, in, length))
        return;
    // Loading the keys once spares the block loops repeated memory reads; 15 entries cover the
    // longest case of 14 rounds.
    __m128i rk[15];
    for (int32_t r = 0; r <= rounds; r++)
        rk[r] = _mm_loadu_si128((const __m128i*)roundKeys[r]);

    const __m128i prefix = CounterPrefix(counter);
    uint32_t value = CounterValue(counter);
    int32_t done = 0;
    // Larger groups go first. For 200 bytes, one group of eight takes 128, one of four takes 64,
    // and the loop below handles the last 8, advancing the counter by 8 + 4 + 1 = 13.
    for (; length - done >= 128; done += 128)
        CtrGroup<8>(rk, rounds, prefix, &value, in + done, out + done);
    for (; length - done >= 64; done += 64)
        CtrGroup<4>(rk, rounds, prefix, &value, in + done, out + done);
    alignas(16) uint8_t ks[16];
    while (done < length) {
        // The counter moves on even if the block is only partly used; the unused keystream is
        // dropped, so a following call starts on a fresh block.
        __m128i b = _mm_xor_si128(CounterBlock(prefix, value++), rk[0]);
        for (int32_t r = 1; r < rounds; r++)
            b = _mm_aesenc_si128(b, rk[r]);
        _mm_store_si128((__m128i*)ks, _mm_aesenclast_si128(b, rk[rounds]));
        // Limits the XOR to the bytes that remain, so neither in nor out is touched past length.
        int32_t n = length - done < 16 ? length - done : 16;
        for (int32_t i = 0; i < n; i++)
            out[done + i] = in[done + i] ^ ks[i];
        done += n;
    }
    // Written back only now, because the loops work from prefix and value and never reread the
    // counter bytes.
    SetCounterValue(counter, value);
    // ks can hold keystream for the last block and rk holds the round keys, so both are cleared
    // before returning.
    ZSecureZero(ks, sizeof ks);
    ZSecureZero(rk, sizeof rk);
}
