// The key schedule steps, written once over a hash suite.
#include "ZTlsHashSuite.h"

#include "ZConstTime.h"
#include "ZSecureZero.h"
#include "ZTlsTranscript.h"

#include <cstring>

namespace ZTls13Steps {

// The salt is left empty. HMAC pads a short key with zeros, so this equals a salt of hash-length
// zeros.
bool EarlySecret(const ZTlsHashSuite& h, const uint8_t* psk, int32_t length, uint8_t* out) {
    if (!out || (length > 0 && !psk) || length < 0) return false;
    // Sized for SHA-384; with SHA-256 the first 32 bytes are used.
    uint8_t zeros[48] = {};
    if (!psk || length == 0) return h.extract(nullptr, 0, zeros, h.length, out);
    return h.extract(nullptr, 0, psk, length, out);
}

// HKDF-Extract(Derive-Secret(secret, "derived", ""), ikm): the step from one
// stage of the schedule to the next.
bool DerivedExtract(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* ikm,
                    int32_t ikmLength, uint8_t* out) {
    if (!secret || !ikm || ikmLength <= 0 || !out) return false;
    uint8_t empty[48], salt[48];
    // The context for "derived" is the hash of empty input, not an empty context.
    h.hash(nullptr, 0, empty);
    // expandLabel returns the number of bytes it produced, so anything but the full hash length
    // counts as failure, and extract is then skipped.
    bool ok = h.expandLabel(secret, "derived", empty, h.length, salt, h.length) == h.length &&
              h.extract(salt, h.length, ikm, ikmLength, out);
    ZSecureZero(salt, sizeof salt);
    if (!ok) ZSecureZero(out, uint64_t(h.length));
    return ok;
}

// The shared way to derive a secret: the output is always h.length bytes, while the context may be
// a transcript hash, a ticket nonce or nothing.
bool ExpandSecret(const ZTlsHashSuite& h, const uint8_t* secret, const char* label,
                  const uint8_t* context, int32_t contextLength, uint8_t* out) {
    if (!secret || !label || !out || contextLength < 0 || (contextLength > 0 && !context))
        return false;
    return h.expandLabel(secret, label, context, contextLength, out, h.length) == h.length;
}

bool TrafficKeys(const ZTlsHashSuite& h, const uint8_t* secret, int32_t keyLength, uint8_t* key,
                 uint8_t* iv) {
    // The length test comes first, so the wipe below works with a size of 16 or 32.
    if (!secret || !key || !iv || (keyLength != 16 && keyLength != 32)) return false;
    if (h.expandLabel(secret, "key", nullptr, 0, key, keyLength) == keyLength &&
        h.expandLabel(secret, "iv", nullptr, 0, iv, 12) == 12)
        return true;
    // If the key succeeded and the IV failed, the key goes too; a caller never gets half a pair.
    ZSecureZero(key, uint64_t(keyLength));
    ZSecureZero(iv, 12);
    return false;
}

// Both the MAC key and the hash are h.length bytes. When the expansion fails, out is not written.
bool FinishedMac(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* hash, uint8_t* out) {
    if (!secret || !hash || !out) return false;
    uint8_t finishedKey[48];
    bool ok = ExpandSecret(h, secret, "finished", nullptr, 0, finishedKey);
    if (ok) h.hmac(finishedKey, h.length, hash, h.length, out);
    ZSecureZero(finishedKey, sizeof finishedKey);
    return ok;
}

bool CheckFinished(const ZTlsHashSuite& h, const uint8_t* secret, const uint8_t* hash,
                   const uint8_t* received, int32_t length) {
    if (!received || length != h.length) return false;
    uint8_t expected[48];
    // The && stops a failed MAC from comparing an unfilled buffer.
    bool ok =
        FinishedMac(h, secret, hash, expected) && ZConstTimeEqual(expected, received, h.length);
    // The expected value is wiped as well, since it would pass as a valid Finished.
    ZSecureZero(expected, sizeof expected);
    return ok;
}

bool HashHello(const ZTlsHashSuite& h, const uint8_t* clientHello, int32_t clientLength,
               const uint8_t* serverHello, int32_t serverLength, uint8_t* out) {
    if (!clientHello || !serverHello || clientLength <= 0 || serverLength <= 0 || !out)
        return false;
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, h.length);
    // Client bytes go in before server bytes; the digest depends on that order and on nothing
    // marking the boundary.
    ZTlsTranscript::Update(&transcript, clientHello, clientLength);
    ZTlsTranscript::Update(&transcript, serverHello, serverLength);
    return ZTlsTranscript::Digest(&transcript, out);
}

// Expects both traffic secrets to be in the epoch already. If the server half fails, the client
// key stays, and the callers wipe the whole epoch.
bool EpochKeys(const ZTlsHashSuite& h, int32_t keyLength, ZTls13Epoch* epoch) {
    // New keys start a new count: TLS 1.3 builds each record nonce from the IV and the sequence
    // number, and both peers begin at 0.
    epoch->clientSequence = epoch->serverSequence = 0;
    return TrafficKeys(h, epoch->clientSecret, keyLength, epoch->clientKey, epoch->clientIv) &&
           TrafficKeys(h, epoch->serverSecret, keyLength, epoch->serverKey, epoch->serverIv);
}

} // namespace ZTls13Steps
