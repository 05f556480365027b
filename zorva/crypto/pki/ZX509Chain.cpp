/*
 * Checks an ordered certificate chain, leaf first, against one anchor key. Both entry points vet
 * the arguments, then the dates and the leaf, then climb link by link: the names must join, the
 * issuer must be allowed to issue at its depth, and its key must verify the certificate below.
 * Those signatures prove nothing until the last certificate verifies under the anchor, which is
 * the final step.
 */
#include "ZSha256.h"
#include "ZX509.h"

#include <cstring>

namespace ZX509 {
namespace {

// Refusing a count of 0 lets the callers read certs[0] and certs[count - 1] without another check.
bool ArgsValid(const uint8_t* const* certs, const int32_t* lengths, int32_t count, const char* host,
               int32_t hostLength, const char* now) {
    if (!certs || !lengths || count <= 0 || !host || hostLength <= 0 || !now) return false;
    for (int32_t i = 0; i < count; i++) {
        if (!certs[i] || lengths[i] < 1) return false;
    }
    return true;
}

// Validity of every certificate, then the leaf's own checks.
bool LeafAndTimes(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                  const char* host, int32_t hostLength, const char* now) {
    for (int32_t i = 0; i < count; i++) {
        if (!IsValidAt(certs[i], lengths[i], now)) return false;
    }
    return CheckLeaf(certs[0], lengths[0], count) &&
           MatchesHost(certs[0], lengths[0], host, hostLength);
}

// Compares whole encoded Names, so the same name in another string type does not link.
bool NamesLink(const uint8_t* child, int32_t childLength, const uint8_t* parent,
               int32_t parentLength) {
    const uint8_t *issuer, *subject;
    int32_t issuerLength, subjectLength;
    return GetIssuer(child, childLength, &issuer, &issuerLength) &&
           GetSubject(parent, parentLength, &subject, &subjectLength) &&
           issuerLength == subjectLength && memcmp(issuer, subject, issuerLength) == 0;
}

// The issuer of certs[i] may issue there: its pathLenConstraint counts the
// intermediates below it that are not self-issued.
bool IssuerMayIssue(const uint8_t* const* certs, const int32_t* lengths, int32_t i,
                    int32_t* caDepth) {
    // The leaf (i = 0) is not counted. With leaf, A, B: A is checked at depth 0 and B at depth 1,
    // or still at 0 when A is self-issued. The count carries over between calls, so i must rise
    // one by one from 0.
    if (i > 0 && !IsSelfIssued(certs[i], lengths[i])) ++*caDepth;
    return CheckCa(certs[i + 1], lengths[i + 1], *caDepth, 1);
}

} // namespace

bool VerifyChain(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                 const ZCertKey* anchor, const char* host, int32_t hostLength, const char* now) {
    if (!anchor || !ArgsValid(certs, lengths, count, host, hostLength, now)) return false;
    if (!LeafAndTimes(certs, lengths, count, host, hostLength, now)) return false;
    int32_t caDepth = 0;
    for (int32_t i = 0; i + 1 < count; i++) {
        if (!NamesLink(certs[i], lengths[i], certs[i + 1], lengths[i + 1])) return false;
        if (!IssuerMayIssue(certs, lengths, i, &caDepth)) return false;
        ZCertKey key;
        memset(&key, 0, sizeof key);
        if (!ReadPublicKey(certs[i + 1], lengths[i + 1], &key)) return false;
        if (!VerifySignedBy(certs[i], lengths[i], &key)) return false;
    }
    // No anchor value is passed, so only constraints carried by the chain's own certificates count
    // here.
    if (!PathNameConstraintsHold(certs, lengths, count, nullptr, 0, false)) return false;
    const uint8_t* last = certs[count - 1];
    int32_t lastLength = lengths[count - 1];
    const uint8_t* issuer;
    int32_t issuerLength;
    // Ties the anchor to the last certificate's issuer name. Without a stored hash, or with an
    // empty issuer (a Name of just its 2 header bytes), the signature decides.
    if (anchor->hasSubjectHash && GetIssuer(last, lastLength, &issuer, &issuerLength) &&
        issuerLength > 2) {
        uint8_t hash[32];
        ZSha256::Hash(issuer, issuerLength, hash);
        if (memcmp(hash, anchor->subjectHash, 32) != 0) return false;
    }
    return VerifySignedBy(last, lastLength, anchor);
}

// The same climb with Ed25519 throughout: an issuer with another key type ends it. The root is a
// bare key, so the last certificate's issuer name is not compared.
bool VerifyChainEd25519Root(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                            const uint8_t rootKey[32], const char* host, int32_t hostLength,
                            const char* now) {
    if (!rootKey || !ArgsValid(certs, lengths, count, host, hostLength, now)) return false;
    if (!LeafAndTimes(certs, lengths, count, host, hostLength, now)) return false;
    int32_t caDepth = 0;
    for (int32_t i = 0; i + 1 < count; i++) {
        if (!NamesLink(certs[i], lengths[i], certs[i + 1], lengths[i + 1])) return false;
        if (!IssuerMayIssue(certs, lengths, i, &caDepth)) return false;
        uint8_t key[32];
        if (!GetEd25519Key(certs[i + 1], lengths[i + 1], key)) return false;
        if (!VerifySignedByEd25519(certs[i], lengths[i], key)) return false;
    }
    return PathNameConstraintsHold(certs, lengths, count, nullptr, 0, false) &&
           VerifySignedByEd25519(certs[count - 1], lengths[count - 1], rootKey);
}

} // namespace ZX509
