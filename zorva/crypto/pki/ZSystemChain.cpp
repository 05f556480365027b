#include "ZSystemChain.h"

#include "ZSha256.h"
#include "ZSysClock.h"
#include "ZX509.h"
#include "ZX509Ext.h"

#include <cstring>

namespace {

constexpr int32_t kMaxChain = 16;
constexpr int32_t kMinRsaBits = 2048;

struct PathSearch {
    const ZTrustStore* store;
    const uint8_t* const* certs;
    const int32_t* lengths;
    int32_t count;
    const char* now;
    int32_t budget; // signature checks left: a hostile list cannot make the search explode
};

// The platform engine, unlike CheckLeaf, does not let anyExtendedKeyUsage
// stand in for serverAuth on the leaf.
bool LeafAllowsServerAuth(const uint8_t* leaf, int32_t length) {
    static const uint8_t kServerAuth[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
    ZX509Ext::Extension eku;
    if (!ZX509Ext::Find(leaf, length, ZX509Ext::kExtKeyUsage, 6, 8, &eku)) return true;
    return ZX509::HasExtKeyUsage(leaf, length, kServerAuth, sizeof kServerAuth);
}

// A self-issued leaf can only be trusted as an anchor of its own, so it is
// judged as a chain of one (a cA leaf must then be self-signed).
bool SelfIssued(const uint8_t* cert, int32_t length) {
    const uint8_t *issuer, *subject;
    int32_t issuerLength, subjectLength;
    return ZX509::GetIssuer(cert, length, &issuer, &issuerLength) &&
           ZX509::GetSubject(cert, length, &subject, &subjectLength) &&
           issuerLength == subjectLength && memcmp(issuer, subject, issuerLength) == 0;
}

bool KeyStrongEnough(const ZCertKey* key) {
    return key->keyType != ZCertKey::kRsa || ZCertKey::RsaBits(key) >= kMinRsaBits;
}

bool Spend(PathSearch& s) {
    return s.budget-- > 0;
}

bool SignedByAnchor(PathSearch& s, const uint8_t* cert, int32_t length, const uint8_t* issuer,
                    int32_t issuerLength) {
    uint8_t hash[32];
    ZSha256::Hash(issuer, issuerLength, hash);
    for (int32_t i = 0; i < s.store->count; i++) {
        const ZCertKey* anchor = &s.store->anchors[i];
        if (!anchor->hasSubjectHash || memcmp(anchor->subjectHash, hash, 32) != 0) continue;
        if (!KeyStrongEnough(anchor) || !Spend(s)) continue;
        if (ZX509::VerifySignedBy(cert, length, anchor)) return true;
    }
    return false;
}

// Extends the path from `cert` (at `depth` issuers above the leaf); `used`
// marks the certificates of the list already on the path.
bool Extend(PathSearch& s, const uint8_t* cert, int32_t length, int32_t depth, uint32_t used) {
    const uint8_t* issuer;
    int32_t issuerLength;
    if (!ZX509::GetIssuer(cert, length, &issuer, &issuerLength)) return false;
    if (SignedByAnchor(s, cert, length, issuer, issuerLength)) return true;
    for (int32_t i = 1; i < s.count; i++) {
        if (used & (1u << i)) continue;
        const uint8_t* subject;
        int32_t subjectLength;
        const uint8_t* candidate = s.certs[i];
        int32_t candidateLength = s.lengths[i];
        if (!ZX509::GetSubject(candidate, candidateLength, &subject, &subjectLength)) continue;
        if (subjectLength != issuerLength || memcmp(subject, issuer, issuerLength) != 0) continue;
        if (!ZX509::IsValidAt(candidate, candidateLength, s.now)) continue;
        if (!ZX509::CheckCa(candidate, candidateLength, depth, 1)) continue;
        ZCertKey key;
        memset(&key, 0, sizeof key);
        if (!ZX509::ReadPublicKey(candidate, candidateLength, &key)) continue;
        if (!KeyStrongEnough(&key) || !Spend(s)) continue;
        if (!ZX509::VerifySignedBy(cert, length, &key)) continue;
        if (Extend(s, candidate, candidateLength, depth + 1, used | (1u << i))) return true;
    }
    return false;
}

} // namespace

bool ZVerifyChainWithStore(const ZTrustStore* store, const uint8_t* const* certs,
                           const int32_t* lengths, int32_t count, const char* host,
                           int32_t hostLength, const char* now) {
    if (!store || !certs || !lengths || !host || !now || count <= 0 || count > kMaxChain ||
        hostLength <= 0) {
        return false;
    }
    for (int32_t i = 0; i < count; i++) {
        if (!certs[i] || lengths[i] < 1) return false;
    }
    const uint8_t* leaf = certs[0];
    int32_t leafLength = lengths[0];
    ZCertKey leafKey;
    memset(&leafKey, 0, sizeof leafKey);
    if (!ZX509::ReadPublicKey(leaf, leafLength, &leafKey) || !KeyStrongEnough(&leafKey)) {
        return false;
    }
    if (!ZX509::IsValidAt(leaf, leafLength, now) ||
        !ZX509::CheckLeaf(leaf, leafLength, SelfIssued(leaf, leafLength) ? 1 : 2) ||
        !LeafAllowsServerAuth(leaf, leafLength) ||
        !ZX509::MatchesHost(leaf, leafLength, host, hostLength)) {
        return false;
    }
    PathSearch search = {store, certs, lengths, count, now, 64};
    return Extend(search, leaf, leafLength, 0, 1u);
}

int ZVerifyChainWithSystemStore(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                                const char* host) {
    if (!host) return 0;
    size_t hostLength = strnlen(host, 256);
    if (hostLength == 0 || hostLength > 255) return 0;
    char now[14];
    if (!ZX509::TimeFromUnix(ZSysUnixTime(), now)) return 0;
    return ZVerifyChainWithStore(ZTrustStore::System(), certs, lengths, count, host,
                                 static_cast<int32_t>(hostLength), now)
               ? 1
               : 0;
}
