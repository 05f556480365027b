// Feeds attacker-shaped records to both AEAD opens, and checks that every
// instruction-set path agrees with the portable one and that a seal opens
// back to its plaintext.
//
// Input: one control byte (algorithm, key length, IV length), then the key,
// IV, a 16-byte tag, one byte of additional-data length, the additional data
// and the rest as ciphertext.
#include "ZAesGcm.h"
#include "ZChaCha20Poly1305.h"
#include "ZCpu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Record {
    bool chacha;
    int32_t keyLength, ivLength;
    const uint8_t *key, *iv, *tag, *aad, *body;
    int32_t aadLength, bodyLength;
};

bool Parse(const uint8_t* data, size_t size, Record* r) {
    if (size < 1) return false;
    uint8_t c = data[0];
    r->chacha = (c & 1) != 0;
    r->keyLength = r->chacha ? 32 : 16 + 8 * ((c >> 1) % 3);
    r->ivLength = r->chacha ? 12 : ((c >> 3) & 1) ? 12 : 1 + (c >> 4);
    size_t need = 1 + (size_t)r->keyLength + (size_t)r->ivLength + 16 + 1;
    if (size < need) return false;
    r->key = data + 1;
    r->iv = r->key + r->keyLength;
    r->tag = r->iv + r->ivLength;
    size_t aadLength = r->tag[16];
    if (size < need + aadLength) return false;
    r->aad = r->tag + 17;
    r->aadLength = (int32_t)aadLength;
    r->body = r->aad + aadLength;
    r->bodyLength = (int32_t)(size - need - aadLength);
    return true;
}

bool OpenWith(const Record& r, const uint8_t* body, const uint8_t* tag, uint8_t* out) {
    if (r.chacha)
        return ZChaCha20Poly1305::Open(r.key, r.iv, r.aad, r.aadLength, body, r.bodyLength, tag,
                                       out);
    return ZAesGcm::Open(r.key, r.keyLength, r.iv, r.ivLength, r.aad, r.aadLength, body,
                         r.bodyLength, tag, out);
}

bool SealWith(const Record& r, uint8_t* out, uint8_t* tag) {
    if (r.chacha) {
        ZChaCha20Poly1305::Seal(r.key, r.iv, r.aad, r.aadLength, r.body, r.bodyLength, out, tag);
        return true;
    }
    return ZAesGcm::Seal(r.key, r.keyLength, r.iv, r.ivLength, r.aad, r.aadLength, r.body,
                         r.bodyLength, out, tag);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Record r;
    if (!Parse(data, size, &r)) return 0;
    size_t n = (size_t)r.bodyLength;
    std::vector<uint8_t> fast(n + 1), slow(n + 1), sealed(n + 1), slowSealed(n + 1),
        reopened(n + 1);
    uint8_t fastTag[16], slowTag[16];

    ZCpu::SetTestMask(0);
    bool fastOk = OpenWith(r, r.body, r.tag, fast.data());
    if (!SealWith(r, sealed.data(), fastTag)) abort();
    if (!OpenWith(r, sealed.data(), fastTag, reopened.data())) abort();
    if (memcmp(reopened.data(), r.body, n) != 0) abort();

    ZCpu::SetTestMask(ZCpu::kAllFeatures);
    bool slowOk = OpenWith(r, r.body, r.tag, slow.data());
    if (!SealWith(r, slowSealed.data(), slowTag)) abort();
    ZCpu::SetTestMask(0);

    if (fastOk != slowOk || memcmp(fast.data(), slow.data(), n) != 0) abort();
    if (memcmp(fastTag, slowTag, 16) != 0 || memcmp(sealed.data(), slowSealed.data(), n) != 0)
        abort();
    // A forged record never yields plaintext.
    if (!fastOk)
        for (size_t i = 0; i < n; i++)
            if (fast[i] != 0) abort();
    return 0;
}
