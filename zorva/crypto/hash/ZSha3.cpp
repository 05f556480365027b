/*
 * Checks arguments in one place for the fixed-length and extendable-output hashes, then passes
 * each one's rate and domain byte to the shared Keccak sponge.
 */
#include "ZSha3.h"

#include "ZKeccak.h"
#include "ZSecureZero.h"

namespace {

void Run(int32_t rate, uint8_t domain, const void* data, int32_t length, void* out,
         int32_t outLength) {
    if (out == nullptr || outLength <= 0) return;
    if (length < 0 || (data == nullptr && length > 0)) {
        ZSecureZero(out, static_cast<uint64_t>(outLength));
        return;
    }
    ZKeccak::Sponge(rate, domain, data, static_cast<size_t>(length), out,
                    static_cast<size_t>(outLength));
}

} // namespace

namespace ZSha3 {

void Sha256(const void* data, int32_t length, uint8_t out[32]) {
    Run(136, 0x06, data, length, out, 32);
}

void Sha512(const void* data, int32_t length, uint8_t out[64]) {
    Run(72, 0x06, data, length, out, 64);
}

void Shake256(const void* data, int32_t length, void* out, int32_t outLength) {
    // The rate is the same as for Sha256 above; the different domain byte keeps the two outputs
    // unrelated for one message.
    Run(136, 0x1f, data, length, out, outLength);
}

} // namespace ZSha3
