// The portable AES backend: a bitsliced, constant-time cipher that encrypts
// two blocks per pass of a fixed Boolean circuit. Only lengths and the round
// count decide control flow; no table is indexed by key or data.
#include "ZAes.h"

#include "ZAesBitslice.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// Row r of every 4-bit column group receives row (r + k) mod 4.
inline uint32_t RotRows1(uint32_t x) {
    // Within each nibble, bits 1 to 3 move down one place and bit 0 wraps to bit 3, so 0b0001
    // becomes 0b1000; the masks stop bits from reaching a neighbouring column.
    return ((x >> 1) & 0x77777777u) | ((x << 3) & 0x88888888u);
}
inline uint32_t RotRows2(uint32_t x) {
    return ((x >> 2) & 0x33333333u) | ((x << 2) & 0xCCCCCCCCu);
}
inline uint32_t RotRows3(uint32_t x) {
    return ((x >> 3) & 0x11111111u) | ((x << 1) & 0xEEEEEEEEu);
}

// Each 16-bit half holds one block, with row r of column c at bit 4c + r, so one column is a shift
// by 4. Row 1 of column 0 comes from bit 5, and column 3 wraps round to take bit 1 through the
// shift by 12. The masks also keep the two halves apart.
void ShiftRows(uint32_t q[8]) {
    for (int k = 0; k < 8; k++) {
        uint32_t x = q[k];
        q[k] = (x & 0x11111111u)                                       // row 0 stays
               | ((x >> 4) & 0x02220222u) | ((x << 12) & 0x20002000u)  // row 1 by one column
               | ((x >> 8) & 0x00440044u) | ((x << 8) & 0x44004400u)   // row 2 by two
               | ((x >> 12) & 0x00080008u) | ((x << 4) & 0x88808880u); // row 3 by three
    }
}

// Each output byte is 2a ^ 3b ^ c ^ d, with b, c and d from the next three rows; 3b is split into
// RotRows1(t) ^ RotRows1(a). Doubling folds bit 7 into bits 0, 1, 3 and 4: for 0x80 only q[7] is
// set, which sets t[0], t[1], t[3] and t[4], or 0x1b.
void MixColumns(uint32_t q[8]) {
    // t = 2 * a in GF(2^8), computed across the bit words.
    uint32_t t[8] = {q[7], q[0] ^ q[7], q[1], q[2] ^ q[7], q[3] ^ q[7], q[4], q[5], q[6]};
    // t must be complete before this loop, because the loop overwrites the q words it was built
    // from.
    for (int k = 0; k < 8; k++) {
        uint32_t a = q[k];
        q[k] = t[k] ^ RotRows1(t[k]) ^ RotRows1(a) ^ RotRows2(a) ^ RotRows3(a);
    }
}

inline void AddRoundKey(uint32_t q[8], const uint32_t key[8]) {
    for (int k = 0; k < 8; k++)
        q[k] ^= key[k];
}

// Steps bytes 12..15 of a counter block as one big-endian 32-bit number.
inline void CounterStep(uint8_t counter[16]) {
    // The sum wraps from 0xffffffff to 0 with no carry into byte 11, so the first 12 bytes stay
    // fixed.
    uint32_t c = ((uint32_t)counter[12] << 24 | (uint32_t)counter[13] << 16 |
                  (uint32_t)counter[14] << 8 | counter[15]) +
                 1;
    counter[12] = (uint8_t)(c >> 24);
    counter[13] = (uint8_t)(c >> 16);
    counter[14] = (uint8_t)(c >> 8);
    counter[15] = (uint8_t)c;
}

} // namespace

// The S-box as a 113-gate circuit: a linear change of basis, inversion in
// GF(2^8) through its subfield tower, the linear map back and the 0x63 affine
// constant (complements on bits 0, 1, 5 and 6).
void ZAes::SubBytesBitsliced(uint32_t q[8]) {
    // x0 is the top bit of each byte and x7 the lowest, the reverse of the q index; the outputs s0
    // to s7 follow the same order.
    uint32_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4];
    uint32_t x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

    uint32_t y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5;
    uint32_t t0 = x1 ^ x2;
    uint32_t y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14, y2 = y1 ^ x0;
    uint32_t y5 = y1 ^ x6, y3 = y5 ^ y8;
    uint32_t t1 = x4 ^ y12;
    uint32_t y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7, y10 = y15 ^ t0;
    uint32_t y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
    uint32_t y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;

    uint32_t t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7;
    uint32_t t6 = t5 ^ t2, t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7;
    uint32_t t10 = y2 & y7, t11 = t10 ^ t7, t12 = y9 & y11, t13 = y14 & y17;
    uint32_t t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12, t17 = t4 ^ t14;
    uint32_t t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16, t21 = t17 ^ y20;
    uint32_t t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;

    // The inversion reads only t21 to t24 and leaves its result in t29, t33, t37 and t40.
    uint32_t t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27;
    uint32_t t29 = t28 ^ t22, t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30;
    uint32_t t33 = t32 ^ t24, t34 = t23 ^ t33, t35 = t27 ^ t33, t36 = t24 & t35;
    uint32_t t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38, t40 = t25 ^ t39;

    uint32_t t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37;
    uint32_t t45 = t42 ^ t41;
    uint32_t z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16;
    uint32_t z4 = t40 & y1, z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17;
    uint32_t z8 = t41 & y10, z9 = t44 & y12, z10 = t37 & y3, z11 = t33 & y4;
    uint32_t z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2, z15 = t42 & y9;
    uint32_t z16 = t45 & y14, z17 = t41 & y8;

    uint32_t t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10;
    uint32_t t50 = z2 ^ z12, t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3;
    uint32_t t54 = z6 ^ z7, t55 = z16 ^ z17, t56 = z12 ^ t48, t57 = t50 ^ t53;
    uint32_t t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57, t61 = z14 ^ t57;
    uint32_t t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
    uint32_t t66 = z1 ^ t63;
    // An all-zero input makes each AND term zero, so only the four complemented outputs s1, s2, s6
    // and s7 become ones, and each byte reads 0x63.
    uint32_t s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60;
    uint32_t t67 = t64 ^ t65;
    uint32_t s3 = t53 ^ t66, s4 = t51 ^ t66, s5 = t47 ^ t65;
    uint32_t s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;

    q[7] = s0;
    q[6] = s1;
    q[5] = s2;
    q[4] = s3;
    q[3] = s4;
    q[2] = s5;
    q[1] = s6;
    q[0] = s7;
}

// Uses rounds + 1 keys: with 10 rounds, keys[0] goes in first, the loop takes keys[1] to keys[9],
// and the last round takes keys[10] and leaves out MixColumns.
void ZAes::BitslicedRounds(uint32_t q[8], int32_t rounds, const uint32_t keys[15][8]) {
    AddRoundKey(q, keys[0]);
    for (int32_t r = 1; r < rounds; r++) {
        SubBytesBitsliced(q);
        ShiftRows(q);
        MixColumns(q);
        AddRoundKey(q, keys[r]);
    }
    SubBytesBitsliced(q);
    ShiftRows(q);
    AddRoundKey(q, keys[rounds]);
}

// The word is padded to a full block so that key bytes go through the same table-free circuit as
// data; the other 12 output bytes are dropped.
void ZAes::SubWordBitsliced(uint8_t word[4]) {
    uint8_t block[16] = {word[0], word[1], word[2], word[3]};
    uint32_t q[8] = {};
    ZAesBitslice::Load(q, block, 0);
    SubBytesBitsliced(q);
    ZAesBitslice::Store(q, block, 0);
    memcpy(word, block, 4);
    ZSecureZero(q, sizeof q);
    ZSecureZero(block, sizeof block);
}

void ZAes::KeySchedulePortable(const uint8_t* key, int32_t length, int32_t* rounds,
                               uint32_t keys[15][8]) {
    // Lengths 16, 24 and 32 give nk 4, 6 and 8 and nr 10, 12 and 14. The length is not checked
    // here; the longest schedule, 60 words, fills w exactly.
    const int32_t nk = length / 4;
    const int32_t nr = nk + 6;
    *rounds = nr;

    uint8_t w[15 * 16];
    memcpy(w, key, (size_t)length);
    uint8_t temp[4];
    uint32_t rcon = 1;
    for (int32_t i = nk; i < 4 * (nr + 1); i++) {
        memcpy(temp, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            uint8_t first = temp[0];
            temp[0] = temp[1];
            temp[1] = temp[2];
            temp[2] = temp[3];
            temp[3] = first;
            SubWordBitsliced(temp);
            temp[0] ^= (uint8_t)rcon;
            // Doubles rcon in GF(2^8) without a branch: the subtraction gives an all-ones mask
            // only when bit 7 is set, so 0x80 becomes 0x1b and then 0x36.
            rcon = ((rcon << 1) ^ (0x1b & (0u - (rcon >> 7)))) & 0xff;
        } else if (nk == 8 && i % nk == 4) {
            SubWordBitsliced(temp);
        }
        for (int b = 0; b < 4; b++)
            w[4 * i + b] = w[4 * (i - nk) + b] ^ temp[b];
    }

    for (int32_t r = 0; r <= nr; r++) {
        uint32_t q[8] = {};
        ZAesBitslice::Load(q, w + 16 * r, 0);
        // The round key is copied into the upper half so that AddRoundKey covers both blocks with
        // one XOR.
        for (int k = 0; k < 8; k++)
            keys[r][k] = q[k] | (q[k] << 16);
        ZSecureZero(q, sizeof q);
    }
    ZSecureZero(w, sizeof w);
    ZSecureZero(temp, sizeof temp);
}

// Wipe runs before the checks, so a refused key never leaves the earlier schedule in place. It
// also runs before the key is read, so `key` must not point into `schedule`.
bool ZAes::ExpandKeyPortable(ZAes* schedule, const uint8_t* key, int32_t length) {
    schedule->Wipe();
    if (key == nullptr || (length != 16 && length != 24 && length != 32)) return false;
    schedule->keyLength = length;
    KeySchedulePortable(key, length, &schedule->rounds, schedule->bitslicedKeys);
    schedule->backend = kPortable;
    return true;
}

// The counter advances once per block used, even for a partial one: 40 bytes step it three times.
// Unused keystream is dropped, so a message split over several calls must be cut at multiples of
// 16 bytes.
void ZAes::CtrXorPortable(const uint32_t keys[15][8], int32_t rounds, uint8_t counter[16],
                          const uint8_t* in, int32_t length, uint8_t* out) {
    uint32_t q[8];
    uint8_t ks[2][16];
    uint8_t ctr[2][16];
    int32_t done = 0;
    while (length - done >= 32) {
        memcpy(ctr[0], counter, 16);
        CounterStep(counter);
        memcpy(ctr[1], counter, 16);
        CounterStep(counter);
        memset(q, 0, sizeof q);
        ZAesBitslice::Load(q, ctr[0], 0);
        ZAesBitslice::Load(q, ctr[1], 16);
        BitslicedRounds(q, rounds, keys);
        ZAesBitslice::Store(q, ks[0], 0);
        ZAesBitslice::Store(q, ks[1], 16);
        for (int i = 0; i < 32; i++)
            out[done + i] = in[done + i] ^ ks[i >> 4][i & 15];
        done += 32;
    }
    // Runs at most twice, for the last 31 bytes or fewer. The upper half of q starts at zero here
    // and its result is ignored.
    while (done < length) {
        memset(q, 0, sizeof q);
        ZAesBitslice::Load(q, counter, 0);
        CounterStep(counter);
        BitslicedRounds(q, rounds, keys);
        ZAesBitslice::Store(q, ks[0], 0);
        int32_t n = length - done < 16 ? length - done : 16;
        for (int32_t i = 0; i < n; i++)
            out[done + i] = in[done + i] ^ ks[0][i];
        done += n;
    }
    ZSecureZero(q, sizeof q);
    ZSecureZero(ks, sizeof ks);
    ZSecureZero(ctr, sizeof ctr);
}
