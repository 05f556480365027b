/*
 * Applies the 24-round Keccak permutation in place to 25 lanes, where lane x + 5y is column x of
 * row y. Each round mixes column parities into the lanes, rotates and relocates them into a second
 * set of locals, combines neighbours along each row back into the first set, and XORs in a round
 * constant. The caller's array is read once at the start and written once at the end.
 */
#include "ZKeccak.h"

namespace {

// Indexed by round number, so the order matters. Set bits occur only at positions 0, 1, 3, 7, 15,
// 31 and 63; the second entry, 0x8082, has bits 1, 7 and 15.
constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ull, 0x0000000000008082ull, 0x800000000000808aull, 0x8000000080008000ull,
    0x000000000000808bull, 0x0000000080000001ull, 0x8000000080008081ull, 0x8000000000008009ull,
    0x000000000000008aull, 0x0000000000000088ull, 0x0000000080008009ull, 0x000000008000000aull,
    0x000000008000808bull, 0x800000000000008bull, 0x8000000000008089ull, 0x8000000000008003ull,
    0x8000000000008002ull, 0x8000000000000080ull, 0x000000000000800aull, 0x800000008000000aull,
    0x8000000080008081ull, 0x8000000000008080ull, 0x0000000080000001ull, 0x8000000080008008ull,
};

// n must be 1 to 63: with 0 the right shift would be by 64, which is undefined in C++.
inline uint64_t Rotl(uint64_t v, int n) {
    return (v << n) | (v >> (64 - n));
}

} // namespace

// Keccak-f[1600] with the 25 lanes in named locals, so the compiler keeps the
// state in registers across a round; theta, rho and pi, chi and iota are
// written out per lane.
void ZKeccakPermuteLanes(uint64_t lanes[25]) {
    uint64_t a00 = lanes[0], a01 = lanes[1], a02 = lanes[2], a03 = lanes[3], a04 = lanes[4];
    uint64_t a05 = lanes[5], a06 = lanes[6], a07 = lanes[7], a08 = lanes[8], a09 = lanes[9];
    uint64_t a10 = lanes[10], a11 = lanes[11], a12 = lanes[12], a13 = lanes[13], a14 = lanes[14];
    uint64_t a15 = lanes[15], a16 = lanes[16], a17 = lanes[17], a18 = lanes[18], a19 = lanes[19];
    uint64_t a20 = lanes[20], a21 = lanes[21], a22 = lanes[22], a23 = lanes[23], a24 = lanes[24];
    for (int round = 0; round < 24; ++round) {
        // Theta: c0 to c4 are the column parities, each the XOR of five lanes that lie five apart.
        uint64_t c0 = a00 ^ a05 ^ a10 ^ a15 ^ a20;
        uint64_t c1 = a01 ^ a06 ^ a11 ^ a16 ^ a21;
        uint64_t c2 = a02 ^ a07 ^ a12 ^ a17 ^ a22;
        uint64_t c3 = a03 ^ a08 ^ a13 ^ a18 ^ a23;
        uint64_t c4 = a04 ^ a09 ^ a14 ^ a19 ^ a24;
        // The value for column x joins the parity of column x - 1 with that of column x + 1
        // rotated by one, both wrapping modulo 5. All five are ready before a lane changes.
        uint64_t d0 = c4 ^ Rotl(c1, 1);
        uint64_t d1 = c0 ^ Rotl(c2, 1);
        uint64_t d2 = c1 ^ Rotl(c3, 1);
        uint64_t d3 = c2 ^ Rotl(c4, 1);
        uint64_t d4 = c3 ^ Rotl(c0, 1);
        // Rho and pi: the lane at (x, y) is rotated and moves to column y, row 2x + 3y modulo 5.
        // For example a06 at (1, 1) goes to column 1, row 0, which is b01, rotated by 44. Lane 0
        // stays in place with no rotation, so it skips Rotl.
        uint64_t b00 = a00 ^ d0;
        uint64_t b16 = Rotl(a05 ^ d0, 36);
        uint64_t b07 = Rotl(a10 ^ d0, 3);
        uint64_t b23 = Rotl(a15 ^ d0, 41);
        uint64_t b14 = Rotl(a20 ^ d0, 18);
        uint64_t b10 = Rotl(a01 ^ d1, 1);
        uint64_t b01 = Rotl(a06 ^ d1, 44);
        uint64_t b17 = Rotl(a11 ^ d1, 10);
        uint64_t b08 = Rotl(a16 ^ d1, 45);
        uint64_t b24 = Rotl(a21 ^ d1, 2);
        uint64_t b20 = Rotl(a02 ^ d2, 62);
        uint64_t b11 = Rotl(a07 ^ d2, 6);
        uint64_t b02 = Rotl(a12 ^ d2, 43);
        uint64_t b18 = Rotl(a17 ^ d2, 15);
        uint64_t b09 = Rotl(a22 ^ d2, 61);
        uint64_t b05 = Rotl(a03 ^ d3, 28);
        uint64_t b21 = Rotl(a08 ^ d3, 55);
        uint64_t b12 = Rotl(a13 ^ d3, 25);
        uint64_t b03 = Rotl(a18 ^ d3, 21);
        uint64_t b19 = Rotl(a23 ^ d3, 56);
        uint64_t b15 = Rotl(a04 ^ d4, 27);
        uint64_t b06 = Rotl(a09 ^ d4, 20);
        uint64_t b22 = Rotl(a14 ^ d4, 39);
        uint64_t b13 = Rotl(a19 ^ d4, 8);
        uint64_t b04 = Rotl(a24 ^ d4, 14);
        // Chi: where the next lane has a 0 bit, the bit of the lane after that is XORed in,
        // wrapping within the row of five. Reading only b lanes keeps results already written to
        // the a lanes out of the later ones.
        a00 = b00 ^ (~b01 & b02);
        a01 = b01 ^ (~b02 & b03);
        a02 = b02 ^ (~b03 & b04);
        a03 = b03 ^ (~b04 & b00);
        a04 = b04 ^ (~b00 & b01);
        a05 = b05 ^ (~b06 & b07);
        a06 = b06 ^ (~b07 & b08);
        a07 = b07 ^ (~b08 & b09);
        a08 = b08 ^ (~b09 & b05);
        a09 = b09 ^ (~b05 & b06);
        a10 = b10 ^ (~b11 & b12);
        a11 = b11 ^ (~b12 & b13);
        a12 = b12 ^ (~b13 & b14);
        a13 = b13 ^ (~b14 & b10);
        a14 = b14 ^ (~b10 & b11);
        a15 = b15 ^ (~b16 & b17);
        a16 = b16 ^ (~b17 & b18);
        a17 = b17 ^ (~b18 & b19);
        a18 = b18 ^ (~b19 & b15);
        a19 = b19 ^ (~b15 & b16);
        a20 = b20 ^ (~b21 & b22);
        a21 = b21 ^ (~b22 & b23);
        a22 = b22 ^ (~b23 & b24);
        a23 = b23 ^ (~b24 & b20);
        a24 = b24 ^ (~b20 & b21);
        // Iota: the constant goes into lane 0 alone and is what makes the rounds differ from each
        // other.
        a00 ^= kRoundConstants[round];
    }
    lanes[0] = a00, lanes[1] = a01, lanes[2] = a02, lanes[3] = a03, lanes[4] = a04;
    lanes[5] = a05, lanes[6] = a06, lanes[7] = a07, lanes[8] = a08, lanes[9] = a09;
    lanes[10] = a10, lanes[11] = a11, lanes[12] = a12, lanes[13] = a13, lanes[14] = a14;
    lanes[15] = a15, lanes[16] = a16, lanes[17] = a17, lanes[18] = a18, lanes[19] = a19;
    lanes[20] = a20, lanes[21] = a21, lanes[22] = a22, lanes[23] = a23, lanes[24] = a24;
}
