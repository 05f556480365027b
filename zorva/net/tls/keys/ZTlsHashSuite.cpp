/*
 * Fills the two function tables that let the key schedule steps be written once for SHA-256 and
 * SHA-384. The small adapters give both hashes the same signatures, and ForLength picks a table by
 * hash length.
 */
#include "ZTlsHashSuite.h"

#include "ZHkdf.h"
#include "ZHmac.h"
#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZSha512.h"

namespace {

void Sha384Bytes(const void* data, int32_t length, uint8_t* out) {
    uint64_t words[6];
    ZSha384::Hash(data, length, words);
    // Turns six 64-bit words into 48 bytes, most significant first: the shift runs from 56 down to
    // 0, so 0x0102030405060708 becomes 01 02 ... 08.
    for (int i = 0; i < 6; i++)
        for (int b = 0; b < 8; b++)
            out[8 * i + b] = uint8_t(words[i] >> (56 - 8 * b));
    ZSecureZero(words, sizeof words);
}

bool Extract256(const void* salt, int32_t saltLength, const void* ikm, int32_t ikmLength,
                uint8_t* out) {
    return ZHkdf::ExtractSha256(salt, saltLength, ikm, ikmLength, out);
}
bool Extract384(const void* salt, int32_t saltLength, const void* ikm, int32_t ikmLength,
                uint8_t* out) {
    return ZHkdf::ExtractSha384(salt, saltLength, ikm, ikmLength, out);
}

} // namespace

const ZTlsHashSuite ZTlsHashSuite::kSha256 = {32, Extract256, ZHkdf::ExpandLabelSha256,
                                              ZHmac::Sha256, ZSha256::Hash};
const ZTlsHashSuite ZTlsHashSuite::kSha384 = {48, Extract384, ZHkdf::ExpandLabelSha384,
                                              ZHmac::Sha384, Sha384Bytes};

// Lengths other than 32 and 48 give null, which callers must test before use.
const ZTlsHashSuite* ZTlsHashSuite::ForLength(int32_t hashLength) {
    return hashLength == 48 ? &kSha384 : hashLength == 32 ? &kSha256 : nullptr;
}
