// ML-KEM-768 decapsulation of hostile ciphertexts (the server's key share).
// Input past the ciphertext overwrites the front of a good decapsulation key,
// so damaged keys reach the key checks too.
#include "ZMlKem768.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t ek[ZMlKem768::kEncapsKeyBytes], dk[ZMlKem768::kDecapsKeyBytes];
    static const bool made = [] {
        uint8_t d[32], z[32];
        for (int i = 0; i < 32; ++i)
            d[i] = uint8_t(i), z[i] = uint8_t(255 - i);
        return ZMlKem768::KeyGen(d, z, ek, dk);
    }();
    if (!made) __builtin_trap();

    uint8_t c[ZMlKem768::kCiphertextBytes] = {};
    memcpy(c, data, size < sizeof c ? size : sizeof c);
    uint8_t k[32];
    if (!ZMlKem768::Decaps(dk, c, k)) __builtin_trap(); // a good key never fails

    if (size > sizeof c) {
        uint8_t hostile[ZMlKem768::kDecapsKeyBytes];
        memcpy(hostile, dk, sizeof hostile);
        const size_t extra = size - sizeof c;
        memcpy(hostile, data + sizeof c, extra < sizeof hostile ? extra : sizeof hostile);
        ZMlKem768::Decaps(hostile, c, k);
    }
    return 0;
}
