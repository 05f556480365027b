/*
 * Gives the signature schemes checked access to key bytes, wiped temporary buffers and the final
 * private-key step. A scheme fetches n and the exponent, builds its encoded message, and passes
 * both to SignEncoded, which leaves either a signature or k zero bytes in out.
 */
#include "ZRsaSignWork.h"

#include "ZAlloc.h"
#include "ZConstTime.h"
#include "ZRsaRaw.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZRsa {

int32_t OutputLength(const ZRsaKey* key) {
    // Applies no key rules, so a key that signing refuses still yields a size to zero.
    return key ? ZBigNum::ByteLength(&key->n) : 0;
}

bool PrivateKeyBytes(const ZRsaKey* key, const uint8_t** n, int32_t* k, const uint8_t** d,
                     int32_t* dLength) {
    if (!key || !ModulusValid(&key->n) || !PrivateExponentValid(&key->exponent)) return false;
    return ZBigNum::GetMagnitude(&key->n, n, k) &&
           ZBigNum::GetMagnitude(&key->exponent, d, dLength);
}

bool PublicKeyBytes(const ZRsaKey* key, const uint8_t** n, int32_t* k, const uint8_t** e,
                    int32_t* eLength) {
    if (!key || !ModulusValid(&key->n) || !PublicExponentValid(&key->exponent, &key->n))
        return false;
    return ZBigNum::GetMagnitude(&key->n, n, k) &&
           ZBigNum::GetMagnitude(&key->exponent, e, eLength);
}

bool AcquireBytes(ByteBuffer* b, uint8_t* stack, int64_t stackSize, int64_t size) {
    b->size = size;
    b->heap = size > stackSize;
    b->data = b->heap ? static_cast<uint8_t*>(ZMalloc(uint64_t(size))) : stack;
    return b->data != nullptr;
}

void ReleaseBytes(ByteBuffer* b) {
    if (!b->data) return;
    ZSecureZero(b->data, uint64_t(b->size));
    if (b->heap) ZFree(b->data);
    b->data = nullptr;
}

bool SignEncoded(const uint8_t* em, const uint8_t* n, int32_t k, const uint8_t* d, int32_t dLength,
                 uint8_t* out) {
    // PrivateOp works through every exponent byte given, so padding d to k bytes hides a shorter
    // length: a 254-byte d under a 256-byte n runs as 256 bytes.
    const int32_t area = k > dLength ? k : dLength;
    uint8_t stack[1024];
    ByteBuffer exponent;
    if (!AcquireBytes(&exponent, stack, sizeof stack, area)) {
        memset(out, 0, size_t(k));
        return false;
    }
    memset(exponent.data, 0, size_t(area));
    memcpy(exponent.data + area - dLength, d, size_t(dLength));
    // An EM not below n would be reduced, and verifying would then recover a different value.
    const bool ok = ZConstTimeLess(em, n, k) && PrivateOp(em, k, exponent.data, area, n, k, out);
    if (!ok) memset(out, 0, size_t(k));
    ReleaseBytes(&exponent);
    return ok;
}

} // namespace ZRsa
