// AES-GCM seal and open over ZAes and ZGhash.
#include "ZAesGcm.h"

#include "ZAes.h"
#include "ZConstTime.h"
#include "ZCpu.h"
#include "ZGhash.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// The per-call key material; the destructor wipes all of it.
struct GcmState {
    // ZAes wipes itself in its own destructor, which runs after the body below, so that body
    // handles just the other fields.
    ZAes aes;
    uint8_t H[16] = {};
    // Filled only for the carry-less multiply backend. With the portable one it stays zero but is
    // still passed along, because the ZGhash calls take both H and the table.
    alignas(16) uint8_t table[ZGhash::kClmulTableSize] = {};
    uint8_t backend = ZGhash::kPortable;
    uint8_t J0[16] = {};
    // The running GHASH value: it starts at zero and takes in the additional data, the ciphertext
    // and the length block, in that order.
    uint8_t X[16] = {};

    ~GcmState() {
        ZSecureZero(H, sizeof H);
        ZSecureZero(table, sizeof table);
        ZSecureZero(J0, sizeof J0);
        ZSecureZero(X, sizeof X);
    }

    bool SetUp(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength) {
        if (!aes.SetKey(key, keyLength)) return false;
        // H is still zero here, so encrypting it in place yields the hash key E(K, 0^128). SetUp
        // must therefore run only once per object; a second call would encrypt the earlier H.
        aes.EncryptBlock(H, H);
        if (ZCpu::HasPclmul() && ZCpu::HasSsse3()) {
            backend = ZGhash::kClmul;
            ZGhash::PrecomputeClmul(H, table);
        }
        // This comes last because an IV that is not 12 bytes long is itself hashed with H and the
        // table.
        ZAesGcm::DeriveJ0(iv, ivLength, H, table, backend, J0);
        return true;
    }

    void Hash(const uint8_t* data, int32_t length) {
        ZGhash::Update(X, H, table, backend, data, length);
    }

    // Folds in the length block and masks with E(K, J0).
    void Finish(int32_t aadLength, int32_t length, uint8_t tag[16]) {
        uint8_t block[16];
        // The casts come before the multiplication because from 2^28 bytes upwards the bit count
        // no longer fits an int32_t. With 20 bytes of additional data and 5 of text the counts are
        // 160 and 40, so block[7] is 0xa0 and block[15] is 0x28.
        uint64_t bits[2] = {(uint64_t)aadLength * 8, (uint64_t)length * 8};
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 8; j++)
                block[8 * i + j] = (uint8_t)(bits[i] >> (56 - 8 * j));
        ZGhash::UpdateBlocks(X, H, table, backend, block, 1);
        // Once the lengths are hashed, block is reused for E(K, J0). J0 itself stays unchanged, so
        // Open can still call FirstCounter afterwards.
        aes.EncryptBlock(J0, block);
        for (int i = 0; i < 16; i++)
            tag[i] = block[i] ^ X[i];
        ZSecureZero(block, sizeof block);
    }

    void FirstCounter(uint8_t counter[16]) const {
        // Adds one to bytes 12..15 and stops at the first byte that does not carry: 00 00 00 ff
        // becomes 00 00 01 00, and ff ff ff ff wraps to zero without touching byte 11. Starting
        // one past J0 keeps the block that masks the tag out of the keystream.
        memcpy(counter, J0, 16);
        for (int i = 15; i >= 12; i--)
            if (++counter[i] != 0) break;
    }
};

bool ValidKeyLength(int32_t keyLength) {
    return keyLength == 16 || keyLength == 24 || keyLength == 32;
}

// True when `out` overlaps any input other than exactly in place over `in`.
bool OutputClashes(const uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key,
                   int32_t keyLength, const uint8_t* iv, int32_t ivLength, const uint8_t* aad,
                   int32_t aadLength, const uint8_t* tag) {
    // Shared bytes would let the output overwrite an input, or in Seal let the tag overwrite
    // ciphertext. The exact in-place case works because each input byte is read before its
    // position is written.
    return ZMemOverlapsElsewhere(out, in, length) || ZMemOverlaps(out, length, key, keyLength) ||
           ZMemOverlaps(out, length, iv, ivLength) || ZMemOverlaps(out, length, aad, aadLength) ||
           ZMemOverlaps(out, length, tag, 16);
}

bool BadCommonArguments(const uint8_t* key, const uint8_t* iv, int32_t ivLength, const uint8_t* aad,
                        int32_t aadLength, int32_t length) {
    // Null additional data is accepted when its length is 0, but the IV needs at least one byte.
    return key == nullptr || iv == nullptr || ivLength <= 0 || aadLength < 0 || length < 0 ||
           (aad == nullptr && aadLength > 0);
}

// Encrypt and hash in slices small enough to stay in the first-level cache.
constexpr int32_t kSlice = 4096;

} // namespace

void ZAesGcm::DeriveJ0(const uint8_t* iv, int32_t ivLength, const uint8_t H[16],
                       const uint8_t table[ZGhash::kClmulTableSize], uint8_t backend,
                       uint8_t out[16]) {
    memset(out, 0, 16);
    if (ivLength == 12) {
        memcpy(out, iv, 12);
        out[15] = 1;
        return;
    }
    // Starts from the zeroed out and ends with a block holding the IV length in bits. A 16-byte IV
    // gives 128, so block[15] is 0x80 and the other bytes are zero.
    ZGhash::Update(out, H, table, backend, iv, ivLength);
    uint8_t block[16] = {};
    uint64_t bits = (uint64_t)ivLength * 8;
    for (int j = 0; j < 8; j++)
        block[8 + j] = (uint8_t)(bits >> (56 - 8 * j));
    ZGhash::UpdateBlocks(out, H, table, backend, block, 1);
    ZSecureZero(block, sizeof block);
}

bool ZAesGcm::Seal(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
                   const uint8_t* aad, int32_t aadLength, const uint8_t* plaintext, int32_t length,
                   uint8_t* out, uint8_t tag[16]) {
    if (tag == nullptr) return false;
    bool bad =
        BadCommonArguments(key, iv, ivLength, aad, aadLength, length) || !ValidKeyLength(keyLength);
    // With length 0 both data pointers may be null, and the tag then covers the additional data
    // alone.
    if (!bad && length > 0)
        bad = plaintext == nullptr || out == nullptr ||
              OutputClashes(out, plaintext, length, key, keyLength, iv, ivLength, aad, aadLength,
                            tag);
    GcmState st;
    if (bad || !st.SetUp(key, keyLength, iv, ivLength)) {
        // Nothing has been written to out yet, so the tag is the one output to clear.
        ZSecureZero(tag, 16);
        return false;
    }
    st.Hash(aad, aadLength);
    uint8_t counter[16];
    st.FirstCounter(counter);
    for (int32_t done = 0; done < length; done += kSlice) {
        int32_t n = length - done < kSlice ? length - done : kSlice;
        // The tag covers ciphertext, so each slice is encrypted before it is hashed. A full slice
        // is 4096 / 16 = 256 whole blocks; a slice size that is not a multiple of 16 would waste
        // keystream and split a block in mid-message.
        st.aes.CtrXor(counter, plaintext + done, n, out + done);
        st.Hash(out + done, n);
    }
    ZSecureZero(counter, sizeof counter);
    st.Finish(aadLength, length, tag);
    return true;
}

bool ZAesGcm::Open(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
                   const uint8_t* aad, int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                   const uint8_t tag[16], uint8_t* out) {
    const bool canZero = out != nullptr && length > 0;
    if (BadCommonArguments(key, iv, ivLength, aad, aadLength, length) || tag == nullptr ||
        (length > 0 && ciphertext == nullptr)) {
        if (canZero) ZSecureZero(out, (uint64_t)length);
        return false;
    }
    if (length > 0) {
        if (out == nullptr) return false;
        if (OutputClashes(out, ciphertext, length, key, keyLength, iv, ivLength, aad, aadLength,
                          tag)) {
            if (!ZMemOverlaps(out, length, ciphertext, length)) ZSecureZero(out, (uint64_t)length);
            return false;
        }
    }
    GcmState st;
    if (!ValidKeyLength(keyLength) || !st.SetUp(key, keyLength, iv, ivLength)) {
        if (canZero) ZSecureZero(out, (uint64_t)length);
        return false;
    }
    st.Hash(aad, aadLength);
    // The whole ciphertext is hashed before decryption starts, since decrypting in place replaces
    // the bytes that the tag covers.
    st.Hash(ciphertext, length);
    uint8_t expected[16];
    st.Finish(aadLength, length, expected);
    bool equal = ZConstTimeEqual(expected, tag, 16);
    // After a mismatch this holds the correct tag for the rejected data, so it is wiped before the
    // result is acted on.
    ZSecureZero(expected, sizeof expected);
    if (!equal) {
        if (canZero) ZSecureZero(out, (uint64_t)length);
        return false;
    }
    if (length > 0) {
        uint8_t counter[16];
        // The counter starts at the same J0 + 1 as in Seal, so the same keystream cancels out.
        st.FirstCounter(counter);
        st.aes.CtrXor(counter, ciphertext, length, out);
        ZSecureZero(counter, sizeof counter);
    }
    return true;
}

bool ZAesGcm::Seal128(const uint8_t key[16], const uint8_t iv[12], const uint8_t* aad,
                      int32_t aadLength, const uint8_t* plaintext, int32_t length, uint8_t* out,
                      uint8_t tag[16]) {
    // An IV length of 12 selects the direct J0 form, with no hashing of the IV.
    return Seal(key, 16, iv, 12, aad, aadLength, plaintext, length, out, tag);
}

bool ZAesGcm::Seal256(const uint8_t key[32], const uint8_t iv[12], const uint8_t* aad,
                      int32_t aadLength, const uint8_t* plaintext, int32_t length, uint8_t* out,
                      uint8_t tag[16]) {
    return Seal(key, 32, iv, 12, aad, aadLength, plaintext, length, out, tag);
}

bool ZAesGcm::Open128(const uint8_t key[16], const uint8_t iv[12], const uint8_t* aad,
                      int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                      const uint8_t tag[16], uint8_t* out) {
    return Open(key, 16, iv, 12, aad, aadLength, ciphertext, length, tag, out);
}

bool ZAesGcm::Open256(const uint8_t key[32], const uint8_t iv[12], const uint8_t* aad,
                      int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                      const uint8_t tag[16], uint8_t* out) {
    // Fixing the lengths leaves just the pointers, aadLength, length and the tag as causes of
    // failure.
    return Open(key, 32, iv, 12, aad, aadLength, ciphertext, length, tag, out);
}
