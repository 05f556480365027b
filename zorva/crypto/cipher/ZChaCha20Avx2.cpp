// ChaCha20 eight blocks at a time with AVX2, one block per 32-bit lane as
// the SSSE3 path but in 256-bit vectors; the tail goes to the four-block
// path.
#include "ZChaCha20.h"

#include "ZChaCha20Avx2Kernel.h"
#include "ZChaCha20Checks.h"
#include "ZSecureZero.h"
#include "ZStackWipe.h"

#include <cstring>

namespace {

namespace K = ZChaCha20Avx2Kernel;

// Whole 512-byte chunks from block `counter` on. Not inlined: its spills
// stay in its own frame, which the caller wipes once afterwards.
__attribute__((noinline)) Z_AVX2 void XorChunks(const uint32_t state[16], uint32_t counter,
                                                const uint8_t* in, uint8_t* out, int32_t chunks) {
    for (int32_t i = 0; i < chunks; i++, counter += 8, in += 512, out += 512) {
        __m256i a[4], b[4], d[4];
        alignas(32) __m256i pc[4];
        K::Load(state, counter, a, b, d, pc);
        K::Rounds(a, b, d, pc, [](int) {});
        K::Finish<true>(state, counter, a, b, d, pc, in, out);
    }
}

} // namespace

void ZChaCha20::Blocks8Avx2(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                            uint8_t* out) {
    XorChunks(state, counter, in, out, 1);
    ZWipeStackBelow();
}

void ZChaCha20::XorAvx2(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                        const uint8_t* in, int32_t length, uint8_t* out) {
    if (!ZChaCha20Checks::Usable(key, nonce, in, length, out)) return;
    if (ZChaCha20Checks::CounterOverflows(counter, length)) {
        ZSecureZero(out, (uint64_t)length);
        return;
    }
    uint8_t k[32], n[12];
    memcpy(k, key, sizeof k);
    memcpy(n, nonce, sizeof n);
    uint32_t state[16];
    InitState(state, k, n, counter);
    int32_t chunks = length / 512, done = 512 * chunks;
    XorChunks(state, counter, in, out, chunks);
    ZWipeStackBelow();
    counter += 8 * (uint32_t)chunks;
    if (done < length) XorSsse3(k, n, counter, in + done, length - done, out + done);
    ZSecureZero(state, sizeof state);
    ZSecureZero(k, sizeof k);
    ZSecureZero(n, sizeof n);
}
