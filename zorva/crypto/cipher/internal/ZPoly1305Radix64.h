// Poly1305 whole blocks on the scalar units: the accumulator in two 64-bit
// words and a few bits, r in two words. It runs beside vector code (the
// AVX2 ChaCha20 rounds), whose ports it leaves free. Borrowed from and
// handed back to a ZPoly1305 state whose buffer is empty.
#pragma once

#include "ZPoly1305.h"
#include "ZSecureZero.h"

#include <cstdint>
#include <cstring>

struct ZPoly1305Radix64 {
    uint64_t h0, h1, h2; // h = h0 + h1 2^64 + h2 2^128, partially reduced
    uint64_t r0, r1;     // the clamped r
    uint64_t s1;         // r1 + r1 / 4: r1 2^128 folded back by 5 / 4

    // Takes r and h from the 26-bit limbs of `st`.
    static void Load(ZPoly1305Radix64* p, const ZPoly1305* st) {
        using u128 = unsigned __int128;
        const uint32_t* r = st->r;
        p->r0 = (uint64_t)r[0] | (uint64_t)r[1] << 26 | (uint64_t)r[2] << 52;
        p->r1 = (uint64_t)r[2] >> 12 | (uint64_t)r[3] << 14 | (uint64_t)r[4] << 40;
        p->s1 = p->r1 + (p->r1 >> 2);
        // The limbs of h may run a little over 26 bits.
        const uint32_t* h = st->h;
        u128 t = (u128)h[0] + ((u128)h[1] << 26) + ((u128)h[2] << 52);
        p->h0 = (uint64_t)t;
        t = (t >> 64) + ((u128)h[3] << 14) + ((u128)h[4] << 40);
        p->h1 = (uint64_t)t;
        p->h2 = (uint64_t)(t >> 64);
    }

    // Writes h back into the 26-bit limbs of `st`, h2 first folded to two
    // bits so that the top limb keeps to 26 bits (and one).
    static void Store(const ZPoly1305Radix64* p, ZPoly1305* st) {
        using u128 = unsigned __int128;
        constexpr uint64_t kM26 = (1u << 26) - 1;
        u128 t = (u128)p->h0 + (p->h2 >> 2) * 5;
        const uint64_t h0 = (uint64_t)t;
        t = (u128)p->h1 + (uint64_t)(t >> 64);
        const uint64_t h1 = (uint64_t)t;
        const uint64_t h2 = (p->h2 & 3) + (uint64_t)(t >> 64);
        st->h[0] = (uint32_t)(h0 & kM26);
        st->h[1] = (uint32_t)((h0 >> 26) & kM26);
        st->h[2] = (uint32_t)(((h0 >> 52) | (h1 << 12)) & kM26);
        st->h[3] = (uint32_t)((h1 >> 14) & kM26);
        st->h[4] = (uint32_t)((h1 >> 40) | (h2 << 24));
    }

    static void Wipe(ZPoly1305Radix64* p) { ZSecureZero(p, sizeof *p); }

    // h = (h + block + 2^128) r, partially reduced: h2 stays below 8. In
    // assembly: the compiler spills 128-bit products to the stack when
    // registers are short, as they are beside the vector rounds.
    static inline __attribute__((always_inline)) void Block(ZPoly1305Radix64* p, const uint8_t* m) {
        uint64_t h0 = p->h0, h1 = p->h1, h2 = p->h2, d0, d1, d2;
        // d0 = h0 r0 + h1 s1, d1 = h0 r1 + h1 r0 + h2 s1 + hi(d0),
        // d2 = h2 r0 + hi(d1); then 5 (d2 >> 2) folded into d0.
        asm("addq   (%[m]), %[h0]\n\t"
            "adcq   8(%[m]), %[h1]\n\t"
            "adcq   $1, %[h2]\n\t"
            "movq   %[r0], %%rax\n\t"
            "mulq   %[h0]\n\t"
            "movq   %%rax, %[d0]\n\t"
            "movq   %%rdx, %[d1]\n\t"
            "movq   %[r1], %%rax\n\t"
            "mulq   %[h0]\n\t"
            "movq   %%rax, %[h0]\n\t"
            "movq   %%rdx, %[d2]\n\t"
            "movq   %[s1], %%rax\n\t"
            "mulq   %[h1]\n\t"
            "addq   %%rax, %[d0]\n\t"
            "adcq   %%rdx, %[d1]\n\t"
            "movq   %[r0], %%rax\n\t"
            "mulq   %[h1]\n\t"
            "addq   %%rax, %[h0]\n\t"
            "adcq   %%rdx, %[d2]\n\t"
            "movq   %[s1], %[h1]\n\t"
            "imulq  %[h2], %[h1]\n\t"
            "imulq  %[r0], %[h2]\n\t"
            "addq   %[h1], %[h0]\n\t"
            "adcq   $0, %[d2]\n\t"
            "addq   %[d1], %[h0]\n\t"
            "adcq   %[h2], %[d2]\n\t"
            "movq   %[d2], %[h2]\n\t"
            "andq   $3, %[h2]\n\t"
            "movq   %[d2], %[h1]\n\t"
            "shrq   $2, %[h1]\n\t"
            "andq   $-4, %[d2]\n\t"
            "addq   %[h1], %[d2]\n\t"
            "addq   %[d2], %[d0]\n\t"
            "adcq   $0, %[h0]\n\t"
            "adcq   $0, %[h2]"
            : [h0] "+&r"(h0), [h1] "+&r"(h1), [h2] "+&r"(h2), [d0] "=&r"(d0), [d1] "=&r"(d1),
              [d2] "=&r"(d2)
            : [m] "r"(m),
              "m"(*(const uint8_t(*)[16])m), [r0] "rm"(p->r0), [r1] "rm"(p->r1), [s1] "rm"(p->s1)
            : "rax", "rdx", "cc");
        p->h0 = d0;
        p->h1 = h0;
        p->h2 = h2;
    }
};
