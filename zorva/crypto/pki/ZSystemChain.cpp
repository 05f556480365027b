#include "ZSystemChain.h"

#include "ZSha256.h"
#include "ZSysClock.h"
#include "ZX509.h"
#include "ZX509Ext.h"

#include <cstring>

namespace {

constexpr int32_t kMaxPath = 16;
constexpr int32_t kMinRsaBits = 2048;

struct PathSearch {
    const ZTrustStore* store;
    const uint8_t* const* certs;
    const int32_t* lengths;
    int32_t count;
    const char* now;
    int32_t budget;         // signature checks left: a hostile list cannot make the search explode
    int32_t leafIssuer;     // index of the leaf's issuer on the path found, or -1
    int32_t path[kMaxPath]; // indices in `certs` of the path so far, leaf first
};

// The platform engine, unlike CheckLeaf, does not let anyExtendedKeyUsage
// stand in for serverAuth on the leaf.
bool LeafAllowsServerAuth(const uint8_t* leaf, int32_t length) {
    static const uint8_t kServerAuth[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
    ZX509Ext::Extension eku;
    if (!ZX509Ext::Find(leaf, length, ZX509Ext::kExtKeyUsage, 6, 8, &eku)) return true;
    return ZX509::HasExtKeyUsage(leaf, length, kServerAuth, sizeof kServerAuth);
}

bool KeyStrongEnough(const ZCertKey* key) {
    return key->keyType != ZCertKey::kRsa || ZCertKey::RsaBits(key) >= kMinRsaBits;
}

bool Spend(PathSearch& s) {
    return s.budget-- > 0;
}

// The anchor that signed the leaf, when the server sent it as well: the
// listed certificate with the leaf's issuer name and the anchor's key.
int32_t SentCopyOfAnchor(const PathSearch& s, const ZCertKey* anchor, const uint8_t* issuer,
                         int32_t issuerLength) {
    for (int32_t i = 1; i < s.count; i++) {
        const uint8_t* subject;
        int32_t subjectLength;
        if (!ZX509::GetSubject(s.certs[i], s.lengths[i], &subject, &subjectLength) ||
            subjectLength != issuerLength || memcmp(subject, issuer, issuerLength) != 0) {
            continue;
        }
        ZCertKey key;
        memset(&key, 0, sizeof key);
        if (ZX509::ReadPublicKey(s.certs[i], s.lengths[i], &key) && ZCertKey::Same(&key, anchor))
            return i;
    }
    return -1;
}

// The name constraints on the path found (s.path up to `depth`) and those
// of the anchor at `anchorIndex` hold. A self-signed leaf with the
// anchor's key is the anchor itself, which its own constraints do not bind.
bool ConstraintsHold(const PathSearch& s, int32_t depth, int32_t anchorIndex) {
    const uint8_t* certs[kMaxPath];
    int32_t lengths[kMaxPath];
    for (int32_t i = 0; i <= depth; i++) {
        certs[i] = s.certs[s.path[i]];
        lengths[i] = s.lengths[s.path[i]];
    }
    const uint8_t* value = nullptr;
    int32_t valueLength = 0;
    bool critical = false;
    if (ZTrustStore::AnchorConstraints(s.store, anchorIndex, &value, &valueLength, &critical) &&
        depth == 0) {
        ZCertKey leafKey;
        memset(&leafKey, 0, sizeof leafKey);
        if (ZX509::ReadPublicKey(certs[0], lengths[0], &leafKey) &&
            ZCertKey::Same(&leafKey, &s.store->anchors[anchorIndex]))
            value = nullptr;
    }
    return ZX509::PathNameConstraintsHold(certs, lengths, depth + 1, value, valueLength, critical);
}

bool SignedByAnchor(PathSearch& s, const uint8_t* cert, int32_t length, const uint8_t* issuer,
                    int32_t issuerLength, int32_t depth) {
    uint8_t hash[32];
    ZSha256::Hash(issuer, issuerLength, hash);
    for (int32_t i = 0; i < s.store->count; i++) {
        const ZCertKey* anchor = &s.store->anchors[i];
        if (!anchor->hasSubjectHash || memcmp(anchor->subjectHash, hash, 32) != 0) continue;
        if (!KeyStrongEnough(anchor) || !Spend(s)) continue;
        if (!ZX509::VerifySignedBy(cert, length, anchor) || !ConstraintsHold(s, depth, i)) continue;
        if (depth == 0) s.leafIssuer = SentCopyOfAnchor(s, anchor, issuer, issuerLength);
        return true;
    }
    return false;
}

bool OnPath(const PathSearch& s, int32_t depth, int32_t index) {
    for (int32_t i = 1; i <= depth; i++)
        if (s.path[i] == index) return true;
    return false;
}

// Extends the path from `cert` (at `depth` issuers above the leaf), at most
// kMaxPath certificates long. `caDepth` counts the intermediates on the
// path that are not self-issued: a re-keyed CA does not use up its
// issuer's pathLenConstraint.
bool Extend(PathSearch& s, const uint8_t* cert, int32_t length, int32_t depth, int32_t caDepth) {
    const uint8_t* issuer;
    int32_t issuerLength;
    if (!ZX509::GetIssuer(cert, length, &issuer, &issuerLength)) return false;
    if (SignedByAnchor(s, cert, length, issuer, issuerLength, depth)) return true;
    if (depth + 1 == kMaxPath) return false;
    for (int32_t i = 1; i < s.count && s.budget > 0; i++) {
        if (OnPath(s, depth, i)) continue;
        const uint8_t* subject;
        int32_t subjectLength;
        const uint8_t* candidate = s.certs[i];
        int32_t candidateLength = s.lengths[i];
        if (!ZX509::GetSubject(candidate, candidateLength, &subject, &subjectLength)) continue;
        if (subjectLength != issuerLength || memcmp(subject, issuer, issuerLength) != 0) continue;
        if (!ZX509::IsValidAt(candidate, candidateLength, s.now)) continue;
        if (!ZX509::CheckCa(candidate, candidateLength, caDepth, 1)) continue;
        ZCertKey key;
        memset(&key, 0, sizeof key);
        if (!ZX509::ReadPublicKey(candidate, candidateLength, &key)) continue;
        if (!KeyStrongEnough(&key) || !Spend(s)) continue;
        if (!ZX509::VerifySignedBy(cert, length, &key)) continue;
        s.path[depth + 1] = i;
        int32_t above = caDepth + (ZX509::IsSelfIssued(candidate, candidateLength) ? 0 : 1);
        if (Extend(s, candidate, candidateLength, depth + 1, above)) {
            if (depth == 0) s.leafIssuer = i;
            return true;
        }
    }
    return false;
}

} // namespace

bool ZVerifyChainWithStore(const ZTrustStore* store, const uint8_t* const* certs,
                           const int32_t* lengths, int32_t count, const char* host,
                           int32_t hostLength, const char* now, int32_t* leafIssuer) {
    if (leafIssuer) *leafIssuer = -1;
    if (!store || !certs || !lengths || !host || !now || count <= 0 || hostLength <= 0) {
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
        // A self-issued leaf can only be trusted as an anchor of its own,
        // so it is judged as a chain of one (a cA leaf must be self-signed).
        !ZX509::CheckLeaf(leaf, leafLength, ZX509::IsSelfIssued(leaf, leafLength) ? 1 : 2) ||
        !LeafAllowsServerAuth(leaf, leafLength) ||
        !ZX509::MatchesHost(leaf, leafLength, host, hostLength)) {
        return false;
    }
    PathSearch search = {store, certs, lengths, count, now, 64, -1, {0}};
    if (!Extend(search, leaf, leafLength, 0, 0)) return false;
    if (leafIssuer) *leafIssuer = search.leafIssuer;
    return true;
}

int ZVerifyChainWithSystemStore(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                                const char* host, int32_t* leafIssuer) {
    if (leafIssuer) *leafIssuer = -1;
    if (!host) return 0;
    size_t hostLength = strnlen(host, 256);
    if (hostLength == 0 || hostLength > 255) return 0;
    char now[14];
    if (!ZX509::TimeFromUnix(ZSysUnixTime(), now)) return 0;
    return ZVerifyChainWithStore(ZTrustStore::System(), certs, lengths, count, host,
                                 static_cast<int32_t>(hostLength), now, leafIssuer)
               ? 1
               : 0;
}
