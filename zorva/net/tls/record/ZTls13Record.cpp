/*
 * Turns content into TLS 1.3 records and back. The public functions choose a cipher by key size,
 * by name or by suite, and all end in one Seal or one Open. Seal lays out the plaintext inside the
 * output buffer and encrypts it there; Open checks the header, decrypts into the output and strips
 * the padding. No state is kept here: the caller supplies the sequence number and must never seal
 * two records with the same one under one key and IV, since a repeated nonce breaks these ciphers.
 */
#include "ZTls13Record.h"

#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include "ZAesGcm.h"
#include "ZChaCha20Poly1305.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZTls13 {

void RecordNonce(const uint8_t iv[12], uint64_t sequence, uint8_t out[12]) {
    memcpy(out, iv, 12);
    // The lowest byte of the sequence meets the last byte of the IV: sequence 0x0102 XORs 0x02
    // into out[11] and 0x01 into out[10]. out[0] to out[3] keep the IV's bytes.
    for (int i = 0; i < 8; i++)
        out[11 - i] ^= uint8_t(sequence >> (8 * i));
}

namespace {

enum class Aead { kAes128, kAes256, kChaCha };

// Header, content moved behind it, type byte: the inner plaintext in place.
bool PrepareSeal(uint8_t type, const uint8_t* content, int32_t length, uint8_t* out) {
    if (!out || length < 0 || length > kMaxContent || (length > 0 && !content)) return false;
    // Must come before the header is written: with the content at out itself, the header would
    // overwrite its first five bytes. The regions may overlap, hence memmove.
    if (length > 0) memmove(out + 5, content, size_t(length));
    out[0] = ZTlsType::kApplicationData;
    ZTlsPut16(out + 1, ZTlsType::kTls12);
    // 17 is the type byte plus the 16-byte tag: 100 bytes of content give a length field of 117
    // and a record of 122 bytes.
    ZTlsPut16(out + 3, uint32_t(length) + 17);
    out[5 + length] = type;
    return true;
}

bool Seal(Aead aead, const uint8_t* key, const uint8_t* iv, uint64_t sequence, uint8_t type,
          const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength) {
    // PrepareSeal is tested last, so a missing key, IV or outLength leaves the output untouched.
    if (!key || !iv || !outLength || !PrepareSeal(type, content, length, out)) return false;
    uint8_t nonce[12];
    RecordNonce(iv, sequence, nonce);
    uint8_t* inner = out + 5;
    // The type byte is encrypted along with the content, so the tag starts one byte after the
    // content's end.
    uint8_t* tag = inner + length + 1;
    bool ok = true;
    if (aead == Aead::kChaCha)
        ZChaCha20Poly1305::Seal(key, nonce, out, 5, inner, length + 1, inner, tag);
    else if (aead == Aead::kAes128)
        ok = ZAesGcm::Seal128(key, nonce, out, 5, inner, length + 1, inner, tag);
    else
        ok = ZAesGcm::Seal256(key, nonce, out, 5, inner, length + 1, inner, tag);
    ZSecureZero(nonce, sizeof nonce);
    if (!ok) {
        // The output may still hold the plaintext that PrepareSeal put there, so the whole record
        // is zeroed.
        ZSecureZero(out, uint64_t(length) + kRecordOverhead);
        return false;
    }
    *outLength = length + kRecordOverhead;
    return true;
}

// The content length after stripping the padding and the type byte, or -1.
int32_t StripPadding(const uint8_t* inner, int32_t length, uint8_t* type) {
    // Scans back to the last non-zero byte, which is the type: 41 42 17 00 00 stops with end at 3,
    // giving type 0x17 and length 2. Zeros within the content survive, as they lie before the
    // type.
    int32_t end = length;
    while (end > 0 && inner[end - 1] == 0)
        end--;
    if (end == 0) return -1;
    uint8_t found = inner[end - 1];
    if (found != ZTlsType::kAlert && found != ZTlsType::kHandshake &&
        found != ZTlsType::kApplicationData)
        return -1;
    // Not implied by the limit on the record body: 16640 bytes less the tag leave up to 16624
    // here.
    if (end - 1 > kMaxContent) return -1;
    *type = found;
    return end - 1;
}

bool Open(Aead aead, const uint8_t* key, const uint8_t* iv, uint64_t sequence,
          const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
          uint8_t* type) {
    if (!key || !iv || !record || !out || !outLength || !type) return false;
    // The length test comes first, so that the five header bytes can be read.
    if (recordLength < kRecordOverhead || record[0] != ZTlsType::kApplicationData) return false;
    int32_t d = int32_t(ZTlsGet16(record + 3));
    if (d != recordLength - 5 || d < 17 || d > kMaxCiphertext) return false;
    // Without the 16-byte tag: d = 117 gives 101 bytes of ciphertext, with the tag at record +
    // 106.
    int32_t innerLength = d - 16;
    const uint8_t* tag = record + 5 + innerLength;
    uint8_t nonce[12];
    RecordNonce(iv, sequence, nonce);
    bool ok;
    if (aead == Aead::kChaCha)
        ok = ZChaCha20Poly1305::Open(key, nonce, record, 5, record + 5, innerLength, tag, out);
    else if (aead == Aead::kAes128)
        ok = ZAesGcm::Open128(key, nonce, record, 5, record + 5, innerLength, tag, out);
    else
        ok = ZAesGcm::Open256(key, nonce, record, 5, record + 5, innerLength, tag, out);
    ZSecureZero(nonce, sizeof nonce);
    // Padding is looked at only after the cipher has accepted the record. A bad tag and bad
    // padding both end as -1, so the caller sees the same result.
    int32_t contentLength = ok ? StripPadding(out, innerLength, type) : -1;
    if (contentLength < 0) {
        // When out is record + 5 this also destroys the ciphertext, so the record cannot be tried
        // again.
        ZSecureZero(out, uint64_t(innerLength));
        return false;
    }
    *outLength = contentLength;
    return true;
}

Aead ForSuite(uint16_t suite) {
    return suite == ZTlsType::kChaCha20Poly1305Sha256 ? Aead::kChaCha
           : suite == ZTlsType::kAes256GcmSha384      ? Aead::kAes256
                                                      : Aead::kAes128;
}

Aead ForKeySize(int32_t keySize) {
    return keySize == 32 ? Aead::kAes256 : Aead::kAes128;
}

} // namespace

bool SealAesGcm(const uint8_t* key, int32_t keySize, const uint8_t iv[12], uint64_t sequence,
                uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                int32_t* outLength) {
    // Needed because ForKeySize takes every size but 32 for AES-128.
    if (keySize != 16 && keySize != 32) return false;
    return Seal(ForKeySize(keySize), key, iv, sequence, type, content, length, out, outLength);
}
bool SealAes128(const uint8_t key[16], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength) {
    return SealAesGcm(key, 16, iv, sequence, type, content, length, out, outLength);
}
bool SealAes256(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength) {
    return SealAesGcm(key, 32, iv, sequence, type, content, length, out, outLength);
}
bool SealChaCha(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence, uint8_t type,
                const uint8_t* content, int32_t length, uint8_t* out, int32_t* outLength) {
    return Seal(Aead::kChaCha, key, iv, sequence, type, content, length, out, outLength);
}

bool OpenAesGcm(const uint8_t* key, int32_t keySize, const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type) {
    if (keySize != 16 && keySize != 32) return false;
    return Open(ForKeySize(keySize), key, iv, sequence, record, recordLength, out, outLength, type);
}
bool OpenAes128(const uint8_t key[16], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type) {
    return OpenAesGcm(key, 16, iv, sequence, record, recordLength, out, outLength, type);
}
bool OpenAes256(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type) {
    return OpenAesGcm(key, 32, iv, sequence, record, recordLength, out, outLength, type);
}
bool OpenChaCha(const uint8_t key[32], const uint8_t iv[12], uint64_t sequence,
                const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                uint8_t* type) {
    return Open(Aead::kChaCha, key, iv, sequence, record, recordLength, out, outLength, type);
}

// No key size is passed, so the caller must supply the key length the suite needs: 16 bytes for
// AES-128, 32 for the other two.
bool SealBySuite(uint16_t suite, const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                 uint8_t type, const uint8_t* content, int32_t length, uint8_t* out,
                 int32_t* outLength) {
    return Seal(ForSuite(suite), key, iv, sequence, type, content, length, out, outLength);
}
bool OpenBySuite(uint16_t suite, const uint8_t* key, const uint8_t iv[12], uint64_t sequence,
                 const uint8_t* record, int32_t recordLength, uint8_t* out, int32_t* outLength,
                 uint8_t* type) {
    return Open(ForSuite(suite), key, iv, sequence, record, recordLength, out, outLength, type);
}

} // namespace ZTls13
