// Montgomery products with MULX, ADCX and ADOX: each row of the product
// runs two carry chains (one per flag) without stalls between them.
#include "ZRsaMontAdx.h"

#include "ZConstTime.h"
#include "ZSysCpu.h"

namespace {

using u128 = unsigned __int128;

#if defined(__x86_64__)
// One step of a row: lo goes into the carry-flag chain at r[off], hi into
// the overflow-flag chain at r[off + 1].
#define ZRSA_ROW_STEP(off)                                                                         \
    "mulxq " off "(%[a]), %[lo], %[hi]\n\t"                                                        \
    "adcxq %[lo], %[cur]\n\t"                                                                      \
    "movq %[cur], " off "(%[r])\n\t"                                                               \
    "movq " off "+8(%[r]), %[cur]\n\t"                                                             \
    "adoxq %[hi], %[cur]\n\t"

// r[0..count] += a[0..count) * w; returns the carry out of r[count] (0..2).
// The two flag chains run across the whole row, so the loop steps with lea
// and jrcxz, which leave the flags alone.
uint64_t RowAdx(uint64_t* r, const uint64_t* a, uint64_t w, int64_t count) {
    uint64_t cur, lo, hi, cf = 0, of = 0;
    const uint64_t zero = 0, groups = uint64_t(count >> 2);
    uint64_t singles = uint64_t(count & 3);
    __asm__ volatile("xorl %k[cf], %k[cf]\n\t"
                     "movq (%[r]), %[cur]\n\t"
                     "jrcxz 2f\n\t"
                     "1:\n\t" ZRSA_ROW_STEP("0") "leaq 8(%[a]), %[a]\n\t"
                                                 "leaq 8(%[r]), %[r]\n\t"
                                                 "leaq -1(%%rcx), %%rcx\n\t"
                                                 "jrcxz 2f\n\t"
                                                 "jmp 1b\n\t"
                                                 "2:\n\t"
                                                 "movq %[groups], %%rcx\n\t"
                                                 "jrcxz 4f\n\t"
                                                 "3:\n\t" ZRSA_ROW_STEP("0") ZRSA_ROW_STEP("8")
                                                     ZRSA_ROW_STEP("16") ZRSA_ROW_STEP(
                                                         "24") "leaq 32(%[a]), %[a]\n\t"
                                                               "leaq 32(%[r]), %[r]\n\t"
                                                               "leaq -1(%%rcx), %%rcx\n\t"
                                                               "jrcxz 4f\n\t"
                                                               "jmp 3b\n\t"
                                                               "4:\n\t"
                                                               "adcxq %[zero], %[cur]\n\t"
                                                               "movq %[cur], (%[r])\n\t"
                                                               "setc %b[cf]\n\t"
                                                               "seto %b[of]\n\t"
                     : [r] "+&r"(r), [a] "+&r"(a), "+&c"(singles), [cur] "=&r"(cur), [lo] "=&r"(lo),
                       [hi] "=&r"(hi), [cf] "+&r"(cf), [of] "+&r"(of)
                     : "d"(w), [zero] "r"(zero), [groups] "r"(groups)
                     : "cc", "memory");
    return cf + of;
}
#undef ZRSA_ROW_STEP

// out = v - n when v (count limbs, top limb above them) is at least n,
// else v; v is below 2n. Subtracts in place and adds n back under a mask.
void FinalSubtract(const ZRsaMont* m, uint64_t* out, uint64_t* v, uint64_t top) {
    const int count = m->count;
    uint64_t borrow = 0;
    for (int i = 0; i < count; ++i) {
        const u128 d = u128(v[i]) - m->n[i] - borrow;
        v[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    const uint64_t mask = ZConstTime::Barrier64(0 - (borrow & ~top & 1));
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
        const u128 s = u128(v[i]) + (m->n[i] & mask) + carry;
        out[i] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
}

#endif

} // namespace

namespace ZRsa {

#if defined(__x86_64__)
void MontMulAdx(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b) {
    const int count = m->count;
    uint64_t* t = m->tmp;
    for (int i = 0; i < 2 * count + 2; ++i)
        t[i] = 0;
    // Rows of a * b[i] and of q * n added at limb i; the upper half is the result.
    for (int i = 0; i < count; ++i) {
        const uint64_t k1 = RowAdx(t + i, a, b[i], count);
        const uint64_t q = t[i] * m->n0;
        const uint64_t k2 = RowAdx(t + i, m->n, q, count);
        t[i + count + 1] += k1 + k2;
    }
    FinalSubtract(m, out, t + count, t[2 * count]);
}

void MontSqrAdx(const ZRsaMont* m, uint64_t* out, const uint64_t* a) {
    const int count = m->count;
    uint64_t* t = m->tmp;
    for (int i = 0; i < 2 * count + 2; ++i)
        t[i] = 0;
    // a^2: each product a[i] * a[j] with i < j once, doubled, then the squares.
    for (int i = 0; i + 1 < count; ++i)
        t[i + count + 1] = RowAdx(t + 2 * i + 1, a + i + 1, a[i], count - i - 1);
    uint64_t shifted = 0;
    for (int i = 0; i < 2 * count; ++i) {
        const uint64_t v = t[i];
        t[i] = v << 1 | shifted;
        shifted = v >> 63;
    }
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
        const u128 sq = u128(a[i]) * a[i];
        const u128 lo = u128(t[2 * i]) + uint64_t(sq) + carry;
        t[2 * i] = uint64_t(lo);
        const u128 hi = u128(t[2 * i + 1]) + uint64_t(sq >> 64) + uint64_t(lo >> 64);
        t[2 * i + 1] = uint64_t(hi);
        carry = uint64_t(hi >> 64);
    }
    // Reduction rows; each row's carry joins the limb above it together with
    // the carry out of the previous such addition.
    carry = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t q = t[i] * m->n0;
        const uint64_t k = RowAdx(t + i, m->n, q, count);
        const u128 s = u128(t[i + count + 1]) + k + carry;
        t[i + count + 1] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
    FinalSubtract(m, out, t + count, t[2 * count]);
}

bool CpuHasAdx() {
    return ZSysCpuHasX86Feature(kZSysX86Bmi2) && ZSysCpuHasX86Feature(kZSysX86Adx);
}
#else
void MontMulAdx(const ZRsaMont*, uint64_t*, const uint64_t*, const uint64_t*) {}
void MontSqrAdx(const ZRsaMont*, uint64_t*, const uint64_t*) {}
bool CpuHasAdx() {
    return false;
}
#endif

} // namespace ZRsa
