/*
 * Builds the TLS 1.3 ClientHello in the caller's buffer and, in a second step, computes the PSK
 * binder inside that finished message. The builder derives both public keys from the private ones,
 * lines up groups, shares and lengths in parallel arrays, and writes the body before its header.
 * The binder step hashes the message as it stands, so it must run last: a later change to any byte
 * before the binder list would make the binder wrong.
 */
#include "ZTlsClientHello13.h"

#include "ZNistCurve.h"
#include "ZSecureZero.h"
#include "ZTls13.h"
#include "ZTlsHybrid.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"
#include "ZX25519.h"

#include <cstring>

namespace {

constexpr uint16_t kDefaultSuites[] = {ZTlsType::kAes128GcmSha256, ZTlsType::kAes256GcmSha384,
                                       ZTlsType::kChaCha20Poly1305Sha256};
constexpr uint16_t kSchemes[] = {
    ZTlsType::kEcdsaSecp256r1Sha256, ZTlsType::kRsaPssRsaeSha256, ZTlsType::kEd25519,
    ZTlsType::kEcdsaSecp384r1Sha384, ZTlsType::kRsaPssRsaeSha384, ZTlsType::kEcdsaSecp521r1Sha512,
    ZTlsType::kRsaPssRsaeSha512};
constexpr int32_t kMaxSuites = 16;
constexpr int32_t kMaxServerName = 255;

} // namespace

int32_t ZTlsBuildClientHello13(const uint8_t x25519Private[32], const uint8_t p256Private[32],
                               const uint8_t clientRandom[32], uint8_t* out, int32_t room,
                               const char* serverName, const uint8_t* extra, int32_t extraLength,
                               const uint16_t* suites, int32_t suiteCount,
                               const uint8_t* hybridShare) {
    if (!x25519Private || !p256Private || !clientRandom || !out || room < 4) return -1;
    if (suiteCount < 0 || suiteCount > kMaxSuites || (suiteCount > 0 && !suites)) return -1;
    // A count of 0 selects the default list even when `suites` is not null.
    if (suiteCount == 0) {
        suites = kDefaultSuites;
        suiteCount = 3;
    }
    uint8_t x25519Public[32];
    uint8_t p256Point[65];
    ZX25519::PublicKey(x25519Private, x25519Public);
    // The byte 4 marks an uncompressed point; the 64 bytes of X and Y follow it, which makes the
    // 65 byte share.
    p256Point[0] = 4;
    if (!ZP256::PublicKey(p256Private, p256Point + 1)) return -1;

    uint16_t groups[3] = {ZTlsType::kX25519MlKem768, ZTlsType::kX25519, ZTlsType::kSecp256r1};
    const uint8_t* shares[3] = {hybridShare, x25519Public, p256Point};
    int32_t lengths[3] = {kZTlsHybridClientShare, 32, 65};
    // Without a hybrid share the three arrays are entered at index 1, so its group is not offered
    // and its null pointer is never passed on; 3 - first then leaves two shares.
    int32_t first = hybridShare ? 0 : 1;

    int32_t nameLength = serverName ? int32_t(strnlen(serverName, kMaxServerName)) : 0;
    const int32_t schemeCount = int32_t(sizeof kSchemes / sizeof kSchemes[0]);
    // The body goes 4 bytes into `out`, because the header in front of it needs the body length,
    // known only afterwards.
    int32_t body = ZTlsWriteClientHelloBody(
        clientRandom, suites, suiteCount, groups + first, shares + first, lengths + first,
        3 - first, kSchemes, schemeCount, out + 4, room - 4, serverName, nameLength, extra,
        extraLength, kZTlsRetryGroups, kZTlsRetryGroupCount);
    if (body < 0) return -1;
    ZTlsWriteHandshakeHeader(ZTlsType::kClientHello, body, out);
    return body + 4;
}

bool ZTlsFillBinder(const uint8_t* prefix, int32_t prefixLength, uint8_t* message,
                    int32_t binderListAt, const uint8_t* psk, int32_t pskLength) {
    if (!message || binderListAt < 4 || !psk || (pskLength != 32 && pskLength != 48)) return false;
    ZTlsTranscript transcript;
    ZTlsTranscript::Init(&transcript, pskLength);
    ZTlsTranscript::Update(&transcript, prefix, prefixLength);
    // The hash stops before the binder list, since a binder can't cover itself. The length fields
    // ahead of it are covered, so they must already count the binders.
    ZTlsTranscript::Update(&transcript, message, binderListAt);
    uint8_t hash[48], early[48], binderKey[48];
    bool ok = ZTlsTranscript::Digest(&transcript, hash);
    uint8_t* binder = message + binderListAt + 3; // list length, binder length
    // The PSK length picks the hash for the whole key schedule: 48 bytes means SHA-384, 32 means
    // SHA-256, and the binder has that same length.
    if (pskLength == 48)
        ok = ok && ZTls13::EarlySecret384(psk, 48, early) &&
             ZTls13::BinderKey384(early, binderKey) &&
             ZTls13::FinishedMac384(binderKey, hash, binder);
    else
        ok = ok && ZTls13::EarlySecret256(psk, 32, early) &&
             ZTls13::BinderKey256(early, binderKey) &&
             ZTls13::FinishedMac256(binderKey, hash, binder);
    ZSecureZero(early, sizeof early);
    ZSecureZero(binderKey, sizeof binderKey);
    return ok;
}
