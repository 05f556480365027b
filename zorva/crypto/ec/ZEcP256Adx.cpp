#include "ZEcP256Adx.h"

#if defined(__x86_64__)

namespace {

// p's limbs 1 and 3 (limb 0 is 2^64 - 1, limb 2 is 0), as memory operands.
const uint64_t kPrimeLimbs[2] = {0x00000000ffffffffull, 0xffffffff00000001ull};

// t += a * b[i] over the limbs T0..T4 (T4 the small top), T5 the new top:
// the low halves ride the carry flag, the high halves the overflow flag.
#define ZEC_ROW(off, T0, T1, T2, T3, T4, T5)                                                       \
    "movq " off "(%[b]), %%rdx\n\t"                                                                \
    "xorl %k[" T5 "], %k[" T5 "]\n\t"                                                              \
    "mulxq 0(%[a]), %[lo], %[hi]\n\t"                                                              \
    "adcxq %[lo], %[" T0 "]\n\t"                                                                   \
    "adoxq %[hi], %[" T1 "]\n\t"                                                                   \
    "mulxq 8(%[a]), %[lo], %[hi]\n\t"                                                              \
    "adcxq %[lo], %[" T1 "]\n\t"                                                                   \
    "adoxq %[hi], %[" T2 "]\n\t"                                                                   \
    "mulxq 16(%[a]), %[lo], %[hi]\n\t"                                                             \
    "adcxq %[lo], %[" T2 "]\n\t"                                                                   \
    "adoxq %[hi], %[" T3 "]\n\t"                                                                   \
    "mulxq 24(%[a]), %[lo], %[hi]\n\t"                                                             \
    "adcxq %[lo], %[" T3 "]\n\t"                                                                   \
    "adoxq %[hi], %[" T4 "]\n\t"                                                                   \
    "movl $0, %k[lo]\n\t"                                                                          \
    "adcxq %[lo], %[" T4 "]\n\t"                                                                   \
    "adoxq %[lo], %[" T5 "]\n\t"                                                                   \
    "adcxq %[lo], %[" T5 "]\n\t"

// One Montgomery step with m = T0 (-p^-1 mod 2^64 is 1): t + m p clears T0,
// and m p = m (2^96 - 1) + m p3 2^192, so the step is two shifts and one
// product. The limbs move down to T1..T5.
#define ZEC_REDUCE(T0, T1, T2, T3, T4, T5)                                                         \
    "movq %[" T0 "], %%rdx\n\t"                                                                    \
    "mulxq %[p3], %[lo], %[hi]\n\t"                                                                \
    "shlq $32, %%rdx\n\t"                                                                          \
    "shrq $32, %[" T0 "]\n\t"                                                                      \
    "addq %%rdx, %[" T1 "]\n\t"                                                                    \
    "adcq %[" T0 "], %[" T2 "]\n\t"                                                                \
    "adcq %[lo], %[" T3 "]\n\t"                                                                    \
    "adcq %[hi], %[" T4 "]\n\t"                                                                    \
    "adcq $0, %[" T5 "]\n\t"

// out = the value R0..R3 with TOP above it (below 2p), less p unless that
// borrows: the difference is formed in lo, hi, rdx and S, and cmov takes
// the value back on a borrow.
#define ZEC_FINISH(R0, R1, R2, R3, TOP, S)                                                         \
    "movq %[" R0 "], %[lo]\n\t"                                                                    \
    "movq %[" R1 "], %[hi]\n\t"                                                                    \
    "movq %[" R2 "], %%rdx\n\t"                                                                    \
    "movq %[" R3 "], %[" S "]\n\t"                                                                 \
    "subq $-1, %[lo]\n\t"                                                                          \
    "sbbq %[p1], %[hi]\n\t"                                                                        \
    "sbbq $0, %%rdx\n\t"                                                                           \
    "sbbq %[p3], %[" S "]\n\t"                                                                     \
    "sbbq $0, %[" TOP "]\n\t"                                                                      \
    "cmovcq %[" R0 "], %[lo]\n\t"                                                                  \
    "cmovcq %[" R1 "], %[hi]\n\t"                                                                  \
    "cmovcq %[" R2 "], %%rdx\n\t"                                                                  \
    "cmovcq %[" R3 "], %[" S "]\n\t"                                                               \
    "movq %[lo], 0(%[out])\n\t"                                                                    \
    "movq %[hi], 8(%[out])\n\t"                                                                    \
    "movq %%rdx, 16(%[out])\n\t"                                                                   \
    "movq %[" S "], 24(%[out])\n\t"

} // namespace

namespace ZEcP256Adx {

// Operand scanning: a row of a * b[i], then one reduction step, four times;
// the six accumulator registers rotate by one name per row. The result
// (t4, t5, t0, t1) with t2 above it is below 2p.
void Mul(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    uint64_t t0, t1, t2, t3, t4, t5, lo, hi;
    __asm__ volatile(
        "xorl %k[t0], %k[t0]\n\t"
        "xorl %k[t1], %k[t1]\n\t"
        "xorl %k[t2], %k[t2]\n\t"
        "xorl %k[t3], %k[t3]\n\t"
        "xorl %k[t4], %k[t4]\n\t"                         //
        ZEC_ROW("0", "t0", "t1", "t2", "t3", "t4", "t5")  //
        ZEC_REDUCE("t0", "t1", "t2", "t3", "t4", "t5")    //
        ZEC_ROW("8", "t1", "t2", "t3", "t4", "t5", "t0")  //
        ZEC_REDUCE("t1", "t2", "t3", "t4", "t5", "t0")    //
        ZEC_ROW("16", "t2", "t3", "t4", "t5", "t0", "t1") //
        ZEC_REDUCE("t2", "t3", "t4", "t5", "t0", "t1")    //
        ZEC_ROW("24", "t3", "t4", "t5", "t0", "t1", "t2") //
        ZEC_REDUCE("t3", "t4", "t5", "t0", "t1", "t2")    //
        ZEC_FINISH("t4", "t5", "t0", "t1", "t2", "t3")
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p1] "m"(kPrimeLimbs[0]), [p3] "m"(kPrimeLimbs[1])
        : "rdx", "cc", "memory");
}

// The square in full first: the cross products a[i] a[j] (i < j) once, then
// doubled on the carry flag while the squares a[i]^2 join on the overflow
// flag. Four reduction steps then fold t0..t3 into the upper half, their
// carries out of it gathered in t0 (for operands below p only the last step
// carries; wider ones may carry sooner). The result is below 2p as in Mul.
void Sqr(uint32_t* out, const uint32_t* a) {
    uint64_t t0, t1, t2, t3, t4, t5, t6, t7, lo, hi;
    __asm__ volatile(
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[t1], %[t2]\n\t"
        "mulxq 16(%[a]), %[lo], %[t3]\n\t"
        "addq %[lo], %[t2]\n\t"
        "mulxq 24(%[a]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "xorl %k[t5], %k[t5]\n\t"
        "mulxq 16(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t3]\n\t"
        "adoxq %[hi], %[t4]\n\t"
        "mulxq 24(%[a]), %[lo], %[hi]\n\t"
        "adcxq %[lo], %[t4]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "movl $0, %k[lo]\n\t"
        "adcxq %[lo], %[t5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %[lo], %[t6]\n\t"
        "addq %[lo], %[t5]\n\t"
        "adcq $0, %[t6]\n\t"
        // Doubled cross products plus the squares.
        "xorl %k[t7], %k[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t0], %[hi]\n\t"
        "adcxq %[t1], %[t1]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcxq %[t2], %[t2]\n\t"
        "adoxq %[lo], %[t2]\n\t"
        "adcxq %[t3], %[t3]\n\t"
        "adoxq %[hi], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcxq %[t4], %[t4]\n\t"
        "adoxq %[lo], %[t4]\n\t"
        "adcxq %[t5], %[t5]\n\t"
        "adoxq %[hi], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "adcxq %[t6], %[t6]\n\t"
        "adoxq %[lo], %[t6]\n\t"
        "adcxq %[t7], %[t7]\n\t"
        "adoxq %[hi], %[t7]\n\t"                       //
        ZEC_REDUCE("t0", "t1", "t2", "t3", "t4", "t5") //
        "adcq $0, %[t6]\n\t"
        "adcq $0, %[t7]\n\t"
        "movl $0, %k[t0]\n\t"
        "adcq $0, %[t0]\n\t"                           //
        ZEC_REDUCE("t1", "t2", "t3", "t4", "t5", "t6") //
        "adcq $0, %[t7]\n\t"
        "adcq $0, %[t0]\n\t"                           //
        ZEC_REDUCE("t2", "t3", "t4", "t5", "t6", "t7") //
        "adcq $0, %[t0]\n\t"                           //
        ZEC_REDUCE("t3", "t4", "t5", "t6", "t7", "t0") //
        ZEC_FINISH("t4", "t5", "t6", "t7", "t0", "t1")
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [a] "r"(a), [out] "r"(out), [p1] "m"(kPrimeLimbs[0]), [p3] "m"(kPrimeLimbs[1])
        : "rdx", "cc", "memory");
}

// The sum with its carry, less p unless that borrows through the carry.
void Add(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    uint64_t t0, t1, t2, t3, top, lo, hi, spare;
    __asm__ volatile(
        "movq 0(%[a]), %[t0]\n\t"
        "movq 8(%[a]), %[t1]\n\t"
        "movq 16(%[a]), %[t2]\n\t"
        "movq 24(%[a]), %[t3]\n\t"
        "xorl %k[top], %k[top]\n\t"
        "addq 0(%[b]), %[t0]\n\t"
        "adcq 8(%[b]), %[t1]\n\t"
        "adcq 16(%[b]), %[t2]\n\t"
        "adcq 24(%[b]), %[t3]\n\t"
        "adcq $0, %[top]\n\t" //
        ZEC_FINISH("t0", "t1", "t2", "t3", "top", "spare")
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [top] "=&r"(top),
          [lo] "=&r"(lo), [hi] "=&r"(hi), [spare] "=&r"(spare)
        : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p1] "m"(kPrimeLimbs[0]), [p3] "m"(kPrimeLimbs[1])
        : "rdx", "cc", "memory");
}

// The difference, plus p masked by its borrow (p's limbs 0 and 2 are the
// mask and zero, limb 1 the mask's low half).
void Sub(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    uint64_t t0, t1, t2, t3, mask, u1, u3;
    __asm__ volatile("movq 0(%[a]), %[t0]\n\t"
                     "movq 8(%[a]), %[t1]\n\t"
                     "movq 16(%[a]), %[t2]\n\t"
                     "movq 24(%[a]), %[t3]\n\t"
                     "subq 0(%[b]), %[t0]\n\t"
                     "sbbq 8(%[b]), %[t1]\n\t"
                     "sbbq 16(%[b]), %[t2]\n\t"
                     "sbbq 24(%[b]), %[t3]\n\t"
                     "sbbq %[mask], %[mask]\n\t"
                     "movl %k[mask], %k[u1]\n\t"
                     "movq %[p3], %[u3]\n\t"
                     "andq %[mask], %[u3]\n\t"
                     "addq %[mask], %[t0]\n\t"
                     "adcq %[u1], %[t1]\n\t"
                     "adcq $0, %[t2]\n\t"
                     "adcq %[u3], %[t3]\n\t"
                     "movq %[t0], 0(%[out])\n\t"
                     "movq %[t1], 8(%[out])\n\t"
                     "movq %[t2], 16(%[out])\n\t"
                     "movq %[t3], 24(%[out])\n\t"
                     : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3),
                       [mask] "=&r"(mask), [u1] "=&r"(u1), [u3] "=&r"(u3)
                     : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p3] "m"(kPrimeLimbs[1])
                     : "cc", "memory");
}

} // namespace ZEcP256Adx

#undef ZEC_ROW
#undef ZEC_REDUCE
#undef ZEC_FINISH

#else

namespace ZEcP256Adx {

// Never chosen: ZCpu reports no BMI2 or ADX off x86-64.
void Mul(uint32_t*, const uint32_t*, const uint32_t*) {}
void Sqr(uint32_t*, const uint32_t*) {}
void Add(uint32_t*, const uint32_t*, const uint32_t*) {}
void Sub(uint32_t*, const uint32_t*, const uint32_t*) {}

} // namespace ZEcP256Adx

#endif
