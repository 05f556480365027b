/*
 * Seals and opens small secrets with AES-256-GCM under the user's master key, which ZDpapiKey
 * supplies. Protect writes header, nonce, ciphertext and tag into one blob; Unprotect checks the
 * form and reverses it. Each call loads the key into a local array and wipes it after use.
 */
#include "ZDpapi.h"
#include "ZAesGcm.h"
#include "ZDpapiKey.h"
#include "ZSecureZero.h"
#include "ZSysRandom.h"

#include <cstring>

namespace ZDpapi {
namespace {

const uint8_t kHeader[5] = {'Z', 'D', 'P', 'B', 1};
constexpr int32_t kNonceAt = 5;
// The nonce fills bytes 5 to 16, the ciphertext starts at 17, and the tag follows it.
constexpr int32_t kDataAt = 17;

} // namespace

bool Protect(const uint8_t* data, int32_t length, const char* description, ZBytes* out) {
    (void)description;
    // The limit keeps length + kOverhead within int32_t.
    if (!data || length <= 0 || !out || length > 0x7ffffffe - kOverhead) return false;
    uint8_t key[32];
    if (!ZDpapiKey::Load(true, key)) return false;
    ZBytes blob = ZBytes::WithSize(length + kOverhead, true);
    bool ok = blob.Size() == length + kOverhead;
    if (ok) {
        uint8_t* p = blob.WritableData();
        memcpy(p, kHeader, sizeof kHeader);
        ok = ZSysRandomBytes(p + kNonceAt, 12) &&
             ZAesGcm::Seal256(key, p + kNonceAt, kHeader, sizeof kHeader, data, length, p + kDataAt,
                              p + kDataAt + length);
    }
    ZSecureZero(key, sizeof key);
    // Assigned only on success, so a failed seal leaves out as it was.
    if (ok) *out = static_cast<ZBytes&&>(blob);
    return ok;
}

bool IsSealedForm(const uint8_t* blob, int32_t length) {
    return blob && length > kOverhead && memcmp(blob, kHeader, sizeof kHeader) == 0;
}

bool Unprotect(const uint8_t* blob, int32_t length, ZBytes* out) {
    if (!IsSealedForm(blob, length) || !out) return false;
    int32_t n = length - kOverhead;
    ZBytes plain = ZBytes::WithSize(n, true);
    if (plain.Size() != n) return false;
    uint8_t key[32];
    // Opening passes false so no key is created: a fresh one could not open an existing blob.
    if (!ZDpapiKey::Load(false, key)) return false;
    bool ok = ZAesGcm::Open256(key, blob + kNonceAt, kHeader, sizeof kHeader, blob + kDataAt, n,
                               blob + kDataAt + n, plain.WritableData());
    ZSecureZero(key, sizeof key);
    if (!ok) return false;
    *out = static_cast<ZBytes&&>(plain);
    return true;
}

KeyState CheckKey() {
    uint8_t key[32];
    KeyState state = ZDpapiKey::Read(false, key);
    ZSecureZero(key, sizeof key);
    return state;
}

void KeyFilePath(ZString& out) {
    ZDpapiKey::Path(out);
}

} // namespace ZDpapi
