// The SHA-256 and SHA-384 members of the key schedule, and suite facts.
#include "ZTls13.h"
#include "ZTlsHashSuite.h"
#include "ZTlsTypes.h"

#include "ZSecureZero.h"

using namespace ZTls13Steps;

namespace {
// These references bind to tables defined in another source file; binding does not read them, so
// the order in which the files initialise does not matter here.
const ZTlsHashSuite& H256 = ZTlsHashSuite::kSha256;
const ZTlsHashSuite& H384 = ZTlsHashSuite::kSha384;
} // namespace

// Null is accepted. The sequence numbers become 0 as well, the same value a fresh epoch has, so
// they do not tell a wiped epoch from a new one.
void ZTls13Epoch::Wipe(ZTls13Epoch* epoch) {
    if (epoch) ZSecureZero(epoch, sizeof *epoch);
}

namespace ZTls13 {

// The 0 for an unknown suite is what makes ZTlsHashSuite::ForLength return null, and that is how
// the callers reject the suite.
int32_t SuiteHashLength(uint16_t suite) {
    switch (suite) {
    case ZTlsType::kAes128GcmSha256:
    case ZTlsType::kChaCha20Poly1305Sha256:
        return 32;
    case ZTlsType::kAes256GcmSha384:
        return 48;
    default:
        return 0;
    }
}

// Needs its own table because the hash length does not settle it: 0x1301 and 0x1303 both use a
// 32-byte hash, but their keys are 16 and 32 bytes.
int32_t SuiteKeyLength(uint16_t suite) {
    switch (suite) {
    case ZTlsType::kAes128GcmSha256:
        return 16;
    case ZTlsType::kAes256GcmSha384:
    case ZTlsType::kChaCha20Poly1305Sha256:
        return 32;
    default:
        return 0;
    }
}

// A null psk with length 0 selects the zero-filled input; a null psk with a positive length, or a
// negative length, fails.
bool EarlySecret256(const uint8_t* psk, int32_t length, uint8_t out[32]) {
    return EarlySecret(H256, psk, length, out);
}
bool EarlySecret384(const uint8_t* psk, int32_t length, uint8_t out[48]) {
    return EarlySecret(H384, psk, length, out);
}

// The early secret must come from the member of the same hash, since 32 bytes of it are read here
// and 48 in the SHA-384 member. An empty shared secret is refused.
bool HandshakeSecret256(const uint8_t early[32], const uint8_t* shared, int32_t length,
                        uint8_t out[32]) {
    return DerivedExtract(H256, early, shared, length, out);
}
bool HandshakeSecret384(const uint8_t early[48], const uint8_t* shared, int32_t length,
                        uint8_t out[48]) {
    return DerivedExtract(H384, early, shared, length, out);
}

// No new secret enters at this stage, so the input is a block of zeros as long as the hash.
bool MasterSecret256(const uint8_t handshake[32], uint8_t out[32]) {
    const uint8_t zeros[32] = {};
    return DerivedExtract(H256, handshake, zeros, 32, out);
}
bool MasterSecret384(const uint8_t handshake[48], uint8_t out[48]) {
    const uint8_t zeros[48] = {};
    return DerivedExtract(H384, handshake, zeros, 48, out);
}

// hashLength is the size of the context, not of the output, which is 32 bytes here whatever is
// passed. A null hash with length 0 gives an empty context.
bool ExpandSecret256(const uint8_t secret[32], const char* label, const uint8_t* hash,
                     int32_t hashLength, uint8_t out[32]) {
    return ExpandSecret(H256, secret, label, hash, hashLength, out);
}
bool ExpandSecret384(const uint8_t secret[48], const char* label, const uint8_t* hash,
                     int32_t hashLength, uint8_t out[48]) {
    return ExpandSecret(H384, secret, label, hash, hashLength, out);
}

// A key length other than 16 or 32 fails before key or iv is touched; a failed expansion wipes
// both.
bool TrafficKeys256(const uint8_t secret[32], int32_t keyLength, uint8_t* key, uint8_t iv[12]) {
    return TrafficKeys(H256, secret, keyLength, key, iv);
}
bool TrafficKeys384(const uint8_t secret[48], int32_t keyLength, uint8_t* key, uint8_t iv[12]) {
    return TrafficKeys(H384, secret, keyLength, key, iv);
}

// The context is truly empty (zero bytes), unlike the binder key below, whose context is the hash
// of an empty message.
bool FinishedKey256(const uint8_t secret[32], uint8_t out[32]) {
    return ExpandSecret(H256, secret, "finished", nullptr, 0, out);
}
bool FinishedKey384(const uint8_t secret[48], uint8_t out[48]) {
    return ExpandSecret(H384, secret, "finished", nullptr, 0, out);
}

// Takes the traffic secret itself, not the finished key: FinishedMac expands the finished key
// internally and wipes it.
bool FinishedVerifyData256(const uint8_t secret[32], const uint8_t hash[32], uint8_t out[32]) {
    return FinishedMac(H256, secret, hash, out);
}
bool FinishedVerifyData384(const uint8_t secret[48], const uint8_t hash[48], uint8_t out[48]) {
    return FinishedMac(H384, secret, hash, out);
}

// A received length other than 32 fails before any key is derived.
bool CheckFinished256(const uint8_t secret[32], const uint8_t hash[32], const uint8_t* received,
                      int32_t length) {
    return CheckFinished(H256, secret, hash, received, length);
}
bool CheckFinished384(const uint8_t secret[48], const uint8_t hash[48], const uint8_t* received,
                      int32_t length) {
    return CheckFinished(H384, secret, hash, received, length);
}

bool BinderKey256(const uint8_t early[32], uint8_t out[32]) {
    uint8_t empty[32];
    // Derive-Secret hashes its messages first, so "no messages" still means a 32-byte context: the
    // hash of empty input. Passing a zero-length context instead would give a different key.
    H256.hash(nullptr, 0, empty);
    return ExpandSecret(H256, early, "res binder", empty, 32, out);
}
bool BinderKey384(const uint8_t early[48], uint8_t out[48]) {
    uint8_t empty[48];
    H384.hash(nullptr, 0, empty);
    return ExpandSecret(H384, early, "res binder", empty, 48, out);
}

// Same computation as FinishedVerifyData256; what differs is the input, a binder key in place of a
// traffic secret.
bool FinishedMac256(const uint8_t binderKey[32], const uint8_t hash[32], uint8_t out[32]) {
    return FinishedMac(H256, binderKey, hash, out);
}
bool FinishedMac384(const uint8_t binderKey[48], const uint8_t hash[48], uint8_t out[48]) {
    return FinishedMac(H384, binderKey, hash, out);
}

// The hash must run through the client Finished, one message further than the hash used for the
// application traffic secrets.
bool ResumptionMaster256(const uint8_t master[32], const uint8_t hash[32], uint8_t out[32]) {
    return ExpandSecret(H256, master, "res master", hash, 32, out);
}
bool ResumptionMaster384(const uint8_t master[48], const uint8_t hash[48], uint8_t out[48]) {
    return ExpandSecret(H384, master, "res master", hash, 48, out);
}

bool TicketPsk256(const uint8_t resumptionMaster[32], const uint8_t* nonce, int32_t length,
                  uint8_t out[32]) {
    // HKDF-Expand-Label stores the context length in one byte, hence the limit of 255. A negative
    // length is caught in ExpandSecret, and an empty nonce is accepted.
    return length <= 255 && ExpandSecret(H256, resumptionMaster, "resumption", nonce, length, out);
}
bool TicketPsk384(const uint8_t resumptionMaster[48], const uint8_t* nonce, int32_t length,
                  uint8_t out[48]) {
    return length <= 255 && ExpandSecret(H384, resumptionMaster, "resumption", nonce, length, out);
}

// Yields just the secret; the new key and IV come from a further TrafficKeys256 call on the
// result.
bool NextSecret256(const uint8_t secret[32], uint8_t out[32]) {
    return ExpandSecret(H256, secret, "traffic upd", nullptr, 0, out);
}
bool NextSecret384(const uint8_t secret[48], uint8_t out[48]) {
    return ExpandSecret(H384, secret, "traffic upd", nullptr, 0, out);
}

// Hashes the bytes as given, so clientHello may hold several messages in a row, as it does after a
// HelloRetryRequest. A length of zero or less fails.
bool HashHelloSha256(const uint8_t* clientHello, int32_t clientLength, const uint8_t* serverHello,
                     int32_t serverLength, uint8_t out[32]) {
    return HashHello(H256, clientHello, clientLength, serverHello, serverLength, out);
}
bool HashHelloSha384(const uint8_t* clientHello, int32_t clientLength, const uint8_t* serverHello,
                     int32_t serverLength, uint8_t out[48]) {
    return HashHello(H384, clientHello, clientLength, serverHello, serverLength, out);
}

} // namespace ZTls13
