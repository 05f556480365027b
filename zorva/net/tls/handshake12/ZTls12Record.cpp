// TLS 1.2 AES-GCM record bodies (RFC 5288): the nonce is the 4-byte salt
// and an 8-byte explicit part; the associated data the sequence number,
// type, version and plaintext length.
#include "ZTls12.h"

#include "ZAesGcm.h"
#include "ZSecureZero.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Turns plaintext into a protected record body and back, without the 5-byte record header. Seal
// lays out the explicit nonce, the ciphertext and the tag; Open takes them apart in the same
// places. Both build the associated data the same way, so a different sequence, type, version or
// length makes the tag check fail. No state is kept here: the caller owns the sequence and must
// not use one twice for sealing under the same key.
void PutSequence(uint8_t* out, uint64_t sequence) {
    for (int i = 0; i < 8; i++)
        out[i] = uint8_t(sequence >> (56 - 8 * i));
}

void AssociatedData(uint64_t sequence, uint8_t type, uint16_t version, int32_t length,
                    uint8_t ad[13]) {
    PutSequence(ad, sequence);
    ad[8] = type;
    ZTlsPut16(ad + 9, version);
    ZTlsPut16(ad + 11, uint32_t(length));
}

} // namespace

// Needs room in out for 8 + length + 16 bytes. A length of zero is allowed and gives just nonce
// and tag.
int32_t ZTls12::Seal(const uint8_t* key, int32_t keyLength, const uint8_t salt[4],
                     uint64_t sequence, uint8_t type, uint16_t version, const uint8_t* data,
                     int32_t length, uint8_t* out) {
    if (!key || !salt || !out || (keyLength != 16 && keyLength != 32) || length < 0 ||
        length > kMaxPlaintext || (length > 0 && !data))
        return -1;
    uint8_t nonce[12], ad[13], tag[16];
    memcpy(nonce, salt, 4);
    PutSequence(nonce + 4, sequence);
    AssociatedData(sequence, type, version, length, ad);
    memcpy(out, nonce + 4, 8);
    bool ok = keyLength == 16 ? ZAesGcm::Seal128(key, nonce, ad, 13, data, length, out + 8, tag)
                              : ZAesGcm::Seal256(key, nonce, ad, 13, data, length, out + 8, tag);
    if (ok) memcpy(out + 8 + length, tag, 16);
    ZSecureZero(nonce, sizeof nonce);
    ZSecureZero(tag, sizeof tag);
    return ok ? length + kRecordOverhead : -1;
}

int32_t ZTls12::Open(const uint8_t* key, int32_t keyLength, const uint8_t salt[4],
                     uint64_t sequence, uint8_t type, uint16_t version, const uint8_t* body,
                     int32_t length, uint8_t* out) {
    int32_t plain = length - kRecordOverhead;
    if (!key || !salt || !body || !out || (keyLength != 16 && keyLength != 32) || plain < 0 ||
        plain > kMaxPlaintext)
        return -1;
    uint8_t nonce[12], ad[13], tag[16];
    memcpy(nonce, salt, 4);
    // The explicit part comes from the peer's bytes and needn't equal the sequence; the caller's
    // own count enters through the associated data instead.
    memcpy(nonce + 4, body, 8);
    memcpy(tag, body + 8 + plain, 16);
    // The length authenticated is that of the plaintext: a 124-byte body gives 100.
    AssociatedData(sequence, type, version, plain, ad);
    bool ok = keyLength == 16 ? ZAesGcm::Open128(key, nonce, ad, 13, body + 8, plain, tag, out)
                              : ZAesGcm::Open256(key, nonce, ad, 13, body + 8, plain, tag, out);
    // On a failed tag, whatever decryption left in out is cleared so that the caller can't use
    // unauthenticated bytes.
    if (!ok && plain > 0) ZSecureZero(out, uint64_t(plain));
    ZSecureZero(nonce, sizeof nonce);
    ZSecureZero(tag, sizeof tag);
    return ok ? plain : -1;
}
