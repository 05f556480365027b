#include "ZRsaMont.h"

#include "ZConstTime.h"
#include "ZRsaMontAdx.h"

namespace {

using u128 = unsigned __int128;

// -c^-1 mod 2^64 for odd c, by Newton steps that each double the precise bits.
uint64_t NegInverse(uint64_t c) {
    uint64_t x = (2 - c * c) * c;
    for (int i = 0; i < 3; ++i)
        x *= 2 - x * c;
    return x * (x * c - 2);
}

// out = a - b over count limbs; returns the borrow.
uint64_t Sub(uint64_t* out, const uint64_t* a, const uint64_t* b, int count) {
    uint64_t borrow = 0;
    for (int i = 0; i < count; ++i) {
        const u128 d = u128(a[i]) - b[i] - borrow;
        out[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    return borrow;
}

// out = keep ? a : b, chosen by a mask that the optimiser cannot see through.
void Choose(uint64_t keepA, uint64_t* out, const uint64_t* a, const uint64_t* b, int count) {
    const uint64_t mask = ZConstTime::Barrier64(0 - keepA);
    for (int i = 0; i < count; ++i)
        out[i] = (a[i] & mask) | (b[i] & ~mask);
}

// For j = 1 .. count-1: (c1, x) = a[j] * bi + t[j] + c1, then
// (c2, t[j-1]) = n[j] * q + x + c2. The two carry chains are independent,
// which the hand-written loop lets the processor overlap.
void MulAddShift(uint64_t* t, const uint64_t* a, const uint64_t* n, uint64_t bi, uint64_t q,
                 int count, uint64_t* carry1, uint64_t* carry2) {
    if (count < 2) return;
#if defined(__x86_64__)
    uint64_t c1 = *carry1, c2 = *carry2, x;
    int64_t j = 1;
    const int64_t end = count;
    __asm__ volatile("1:\n\t"
                     "movq (%[a],%[j],8), %%rax\n\t"
                     "mulq %[bi]\n\t"
                     "addq %[c1], %%rax\n\t"
                     "adcq $0, %%rdx\n\t"
                     "addq (%[t],%[j],8), %%rax\n\t"
                     "adcq $0, %%rdx\n\t"
                     "movq %%rdx, %[c1]\n\t"
                     "movq %%rax, %[x]\n\t"
                     "movq (%[n],%[j],8), %%rax\n\t"
                     "mulq %[q]\n\t"
                     "addq %[c2], %%rax\n\t"
                     "adcq $0, %%rdx\n\t"
                     "addq %[x], %%rax\n\t"
                     "adcq $0, %%rdx\n\t"
                     "movq %%rax, -8(%[t],%[j],8)\n\t"
                     "movq %%rdx, %[c2]\n\t"
                     "incq %[j]\n\t"
                     "cmpq %[end], %[j]\n\t"
                     "jne 1b\n\t"
                     : [c1] "+&r"(c1), [c2] "+&r"(c2), [j] "+&r"(j), [x] "=&r"(x)
                     : [a] "r"(a), [n] "r"(n), [t] "r"(t), [bi] "r"(bi), [q] "r"(q), [end] "r"(end)
                     : "rax", "rdx", "cc", "memory");
#else
    uint64_t c1 = *carry1, c2 = *carry2;
    for (int j = 1; j < count; ++j) {
        const u128 p = u128(a[j]) * bi + t[j] + c1;
        c1 = uint64_t(p >> 64);
        const u128 r = u128(q) * n[j] + uint64_t(p) + c2;
        c2 = uint64_t(r >> 64);
        t[j - 1] = uint64_t(r);
    }
#endif
    *carry1 = c1;
    *carry2 = c2;
}

} // namespace

namespace ZRsa {

void BytesToLimbs(const uint8_t* bytes, int32_t length, uint64_t* limbs, int count) {
    for (int i = 0; i < count; ++i)
        limbs[i] = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t bit = (length - 1 - i) * 8;
        limbs[bit / 64] |= uint64_t(bytes[i]) << (bit % 64);
    }
}

void LimbsToBytes(const uint64_t* limbs, int count, uint8_t* out, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        const int64_t bit = int64_t(length - 1 - i) * 8;
        out[i] = bit / 64 < count ? uint8_t(limbs[bit / 64] >> (bit % 64)) : 0;
    }
}

void MontSetup(ZRsaMont* m, const uint8_t* modulus, int32_t length, uint64_t* scratch, int count) {
    m->count = count;
    m->n = scratch;
    m->one = scratch + count;
    m->rr = scratch + 2 * count;
    m->chunk = scratch + 3 * count;
    m->tmp = scratch + 4 * count;
    BytesToLimbs(modulus, length, m->n, count);
    m->n0 = NegInverse(m->n[0]);
    m->adx = CpuHasAdx();

    // R mod n by doublings. Below the top bit of n no reduction happens, so
    // start at that bit: the result equals doubling from 1 all the way.
    int top = 63;
    while (!(m->n[count - 1] >> top))
        --top;
    const int bits = (count - 1) * 64 + top + 1;
    for (int i = 0; i < count; ++i)
        m->one[i] = 0;
    m->one[(bits - 1) / 64] = uint64_t(1) << ((bits - 1) % 64);
    for (int i = bits - 1; i < 64 * count; ++i)
        ModAdd(m, m->one, m->one, m->one);

    // R^2 is the Montgomery form of (2^64)^count. Start from that of 2^64
    // (64 doublings of R) and square-and-multiply over the bits of count:
    // a handful of products where walking the bits of 64 * count from 2R
    // would take twice as many.
    uint64_t* base = m->chunk;
    for (int i = 0; i < count; ++i)
        base[i] = m->one[i];
    for (int i = 0; i < 64; ++i)
        ModAdd(m, base, base, base);
    for (int i = 0; i < count; ++i)
        m->rr[i] = base[i];
    int high = 31;
    while (!((uint32_t(count) >> high) & 1))
        --high;
    for (int b = high - 1; b >= 0; --b) {
        MontSqr(m, m->rr, m->rr);
        if ((uint32_t(count) >> b) & 1) MontMul(m, m->rr, m->rr, base);
    }
}

void MontMul(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b) {
    if (m->adx) {
        MontMulAdx(m, out, a, b);
        return;
    }
    const int count = m->count;
    const uint64_t* n = m->n;
    const uint64_t n0 = m->n0;
    uint64_t* t = m->tmp;
    for (int i = 0; i <= count; ++i)
        t[i] = 0;
    for (int i = 0; i < count; ++i) {
        // t = (t + a * b[i] + q * n) / 2^64, q chosen so the low limb vanishes.
        const uint64_t bi = b[i];
        const u128 p = u128(a[0]) * bi + t[0];
        const uint64_t low = uint64_t(p);
        const uint64_t q = low * n0;
        uint64_t c1 = uint64_t(p >> 64);
        uint64_t c2 = uint64_t((u128(q) * n[0] + low) >> 64);
        MulAddShift(t, a, n, bi, q, count, &c1, &c2);
        const u128 top = u128(t[count]) + c1 + c2;
        t[count - 1] = uint64_t(top);
        t[count] = uint64_t(top >> 64);
    }
    // t < 2n: subtract n unless that borrows past the top limb.
    uint64_t* diff = t + count + 1;
    const uint64_t borrow = Sub(diff, t, n, count);
    Choose(t[count] | (borrow ^ 1), out, diff, t, count);
}

void MontSqr(const ZRsaMont* m, uint64_t* out, const uint64_t* a) {
    if (m->adx)
        MontSqrAdx(m, out, a);
    else
        MontMul(m, out, a, a);
}

void ModAdd(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b) {
    const int count = m->count;
    uint64_t* sum = m->tmp;
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
        const u128 s = u128(a[i]) + b[i] + carry;
        sum[i] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
    uint64_t* diff = m->tmp + count + 1;
    const uint64_t borrow = Sub(diff, sum, m->n, count);
    Choose(carry | (borrow ^ 1), out, diff, sum, count);
}

void ToMontgomery(const ZRsaMont* m, const uint8_t* input, int32_t length, uint64_t* out) {
    const int count = m->count;
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    const int32_t chunkBytes = 8 * count;
    int32_t first = length % chunkBytes;
    if (first == 0 && length > 0) first = chunkBytes;
    for (int32_t at = 0, size = first; at < length; at += size, size = chunkBytes) {
        BytesToLimbs(input + at, size, m->chunk, count);
        MontMul(m, m->chunk, m->chunk, m->rr);
        if (at > 0) MontMul(m, out, out, m->rr);
        ModAdd(m, out, out, m->chunk);
    }
}

void FromMontgomery(const ZRsaMont* m, const uint64_t* x, uint8_t* out, int32_t length) {
    const int count = m->count;
    for (int i = 0; i < count; ++i)
        m->chunk[i] = 0;
    m->chunk[0] = 1;
    MontMul(m, m->chunk, x, m->chunk);
    LimbsToBytes(m->chunk, count, out, length);
}

void SelectWindow(const uint64_t* table, int count, uint32_t index, uint64_t* out) {
    for (int j = 0; j < count; ++j)
        out[j] = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint64_t differ = uint64_t(i ^ (index & 15));
        const uint64_t mask = ZConstTime::Barrier64(0 - ((differ - 1) >> 63));
        const uint64_t* entry = table + uint64_t(i) * uint64_t(count);
        for (int j = 0; j < count; ++j)
            out[j] |= entry[j] & mask;
    }
}

} // namespace ZRsa
