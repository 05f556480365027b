/*
 * Reorders a client's certificates by matching issuer and subject names; no signature or date is
 * checked. OrderClientChain splits the input, reads the names, picks a leaf, follows issuers until
 * none is left, then appends whatever was not reached, so each input certificate appears once in
 * the output.
 */
#include "ZBytesBuilder.h"
#include "ZX509.h"

#include <cstring>

namespace ZX509 {
namespace {

constexpr int32_t kMax = 16;

// Views into the input bytes; a null pointer marks a name that could not be read.
struct Names {
    const uint8_t* subject = nullptr;
    int32_t subjectLength = 0;
    const uint8_t* issuer = nullptr;
    int32_t issuerLength = 0;
    bool selfIssued = false;
};

// Null matches nothing, not even another null, so unreadable names never link two certificates.
bool Same(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn) {
    return a && b && an == bn && memcmp(a, b, size_t(an)) == 0;
}

// The first certificate that issued none of the others; self-issued ones
// only when nothing else qualifies.
int32_t IssuedNone(const Names* n, int32_t count) {
    // For input R, A, L (self-issued root, intermediate, leaf), pass 0 skips R, sees that A issued
    // L and returns 2.
    for (int32_t pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < count; i++) {
            if (pass == 0 && n[i].selfIssued) continue;
            bool issuer = false;
            for (int32_t j = 0; j < count && !issuer; j++) {
                issuer = j != i &&
                         Same(n[j].issuer, n[j].issuerLength, n[i].subject, n[i].subjectLength);
            }
            if (!issuer) return i;
        }
    }
    // Reached when every certificate issued another, such as two that name each other; the first
    // in the input is then taken.
    return 0;
}

int32_t ChooseLeaf(const uint8_t* const* certs, const int32_t* lengths, const Names* n,
                   int32_t count, const ZCertKey* ownKey) {
    // A key that matches no certificate is not an error: the choice falls back to the names.
    if (ownKey) {
        for (int32_t i = 0; i < count; i++) {
            ZCertKey key;
            memset(&key, 0, sizeof key);
            if (ReadPublicKey(certs[i], lengths[i], &key) && ZCertKey::Same(&key, ownKey)) return i;
        }
    }
    return IssuedNone(n, count);
}

// The unused certificate whose subject is `last`'s issuer, preferring one
// that is not self-issued; -1 when none.
int32_t NextIssuer(const Names* n, int32_t count, const bool* used, int32_t last) {
    if (!n[last].issuer) return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < count; i++) {
        // Skipping used ones ends the path at a self-issued root, which would otherwise be found
        // as its own issuer for ever.
        if (used[i] ||
            !Same(n[i].subject, n[i].subjectLength, n[last].issuer, n[last].issuerLength)) {
            continue;
        }
        if (!n[i].selfIssued) return i;
        if (found < 0) found = i;
    }
    return found;
}

} // namespace

bool OrderClientChain(const uint8_t* data, int32_t length, const ZCertKey* ownKey, ZBytes* out) {
    const uint8_t* certs[kMax];
    int32_t lengths[kMax];
    if (!out) return false;
    int32_t count = SplitDerList(data, length, certs, lengths, kMax);
    if (count <= 0) return false;
    Names names[kMax];
    for (int32_t i = 0; i < count; i++) {
        Names& n = names[i];
        if (!GetSubject(certs[i], lengths[i], &n.subject, &n.subjectLength)) n.subject = nullptr;
        if (!GetIssuer(certs[i], lengths[i], &n.issuer, &n.issuerLength)) n.issuer = nullptr;
        n.selfIssued = Same(n.subject, n.subjectLength, n.issuer, n.issuerLength);
    }
    int32_t order[kMax];
    bool used[kMax] = {};
    int32_t placed = 0;
    int32_t current = count == 1 ? 0 : ChooseLeaf(certs, lengths, names, count, ownKey);
    while (current >= 0) {
        order[placed++] = current;
        used[current] = true;
        current = NextIssuer(names, count, used, current);
    }
    for (int32_t i = 0; i < count; i++) {
        if (!used[i]) order[placed++] = i;
    }
    ZBytesBuilder builder;
    for (int32_t i = 0; i < count; i++)
        builder.AppendData(certs[order[i]], lengths[order[i]]);
    ZBytes result = builder.Take();
    // The split covers the input exactly, so reordering keeps the total; another size means the
    // builder lost data, and `out` stays as it was.
    if (result.Size() != length) return false;
    *out = static_cast<ZBytes&&>(result);
    return true;
}

} // namespace ZX509
