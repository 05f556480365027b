/*
 * Decides from a certificate's extensions whether it may act as a leaf or as a CA, and answers
 * single questions about usages and alternative names. The policy checks walk the list strictly:
 * ZX509Ext::List finds the range, then Next yields one Extension at a time until the cursor meets
 * the end. Seen flags turn a repeated extension into a rejection. HasExtKeyUsage and
 * GetSubjectAltName use the lenient Find instead, so they can answer for a certificate that the
 * strict walk refuses. Nothing is kept between calls.
 */
#include "ZDer.h"
#include "ZX509.h"
#include "ZX509Ext.h"
#include "ZX509Walk.h"

#include <cstring>

using ZX509Ext::Extension;

namespace ZX509 {
namespace {

const uint8_t kOcspNoCheck[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x05};
const uint8_t kServerAuth[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
const uint8_t kAnyEku[] = {0x55, 0x1D, 0x25, 0x00};

// The length is compared first, so memcmp reads only bytes that the OID has.
bool IsOcspNoCheck(const Extension& e) {
    return e.oidLength == sizeof kOcspNoCheck &&
           memcmp(e.oid, kOcspNoCheck, sizeof kOcspNoCheck) == 0;
}

// The cheap name comparison runs first; a signature is verified only when it passes, using the
// certificate's own public key.
bool SelfSigned(const uint8_t* cert, int32_t length) {
    if (!IsSelfIssued(cert, length)) return false;
    ZCertKey key;
    memset(&key, 0, sizeof key);
    return ReadPublicKey(cert, length, &key) && VerifySignedBy(cert, length, &key);
}

// basicConstraints of a leaf: cA comes back (false when absent).
bool LeafBasicConstraints(const Extension& e, bool* ca) {
    const uint8_t* seq;
    int32_t n;
    if (!ZX509Walk::Whole(e.value, e.valueLength, ZDer::kSequence, &seq, &n)) return false;
    *ca = false;
    // An empty SEQUENCE, or one that starts with another tag, leaves cA false.
    if (n > 0 && seq[0] == ZDer::kBoolean) {
        const uint8_t* cursor = seq;
        uint8_t tag;
        const uint8_t* c;
        int32_t cl;
        if (!ZDer::Next(&cursor, seq + n, &tag, &c, &cl)) return false;
        // Only the two DER forms of a BOOLEAN pass; a content byte such as 0x01 is rejected, not
        // read as true.
        if (cl != 1 || (c[0] != 0x00 && c[0] != 0xFF)) return false;
        *ca = c[0] == 0xFF;
    }
    return true;
}

// basicConstraints of a CA: cA TRUE required, pathLen (if any) >= depth.
bool CaBasicConstraints(const Extension& e, int32_t depth) {
    const uint8_t* seq;
    int32_t n;
    if (!ZX509Walk::Whole(e.value, e.valueLength, ZDer::kSequence, &seq, &n)) return false;
    const uint8_t* cursor = seq;
    const uint8_t* end = seq + n;
    uint8_t tag;
    const uint8_t* c;
    int32_t cl;
    if (!ZDer::Next(&cursor, end, &tag, &c, &cl) || tag != ZDer::kBoolean) return false;
    if (cl != 1 || c[0] != 0xFF) return false;
    // Without a pathLen there is no limit, so any depth passes.
    if (cursor == end) return true;
    if (!ZDer::Next(&cursor, end, &tag, &c, &cl) || tag != ZDer::kInteger || cursor != end) {
        return false;
    }
    // The INTEGER must be non-negative and minimal: 00 80 is accepted as 128, while 00 7F is
    // refused because its zero byte is not needed. The order of the tests keeps c[0] and c[1]
    // within the content.
    if (cl < 1 || (c[0] & 0x80) || (cl > 1 && c[0] == 0x00 && !(c[1] & 0x80))) return false;
    // With the sign bit clear and no spare zero, more than four bytes means a value above
    // 0x7fffffff. An int32 depth can't exceed that, so this default stands in for it without
    // overflow.
    int64_t pathLen = 0x7fffffff;
    if (cl <= 4) {
        pathLen = 0;
        for (int32_t i = 0; i < cl; i++)
            pathLen = (pathLen << 8) | c[i];
    }
    return depth <= pathLen;
}

} // namespace

// An unreadable list or extension also gives true, so callers must take true as a refusal. The
// OCSP no-check extension is tolerated here when critical, though CheckLeaf and CheckCa tolerate
// only what IsKnown accepts.
bool HasUnknownCriticalExtension(const uint8_t* cert, int32_t length) {
    const uint8_t *cursor, *end;
    if (!ZX509Ext::List(cert, length, &cursor, &end)) return true;
    while (cursor < end) {
        Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return true;
        if (e.critical && !ZX509Ext::IsKnown(e) && !IsOcspNoCheck(e)) return true;
    }
    return false;
}

// `whenAbsent` is the answer only after the whole list was read without finding keyUsage; a
// malformed list, a bad value or a duplicate gives false whatever it says.
bool HasKeyUsage(const uint8_t* cert, int32_t length, uint8_t required, bool whenAbsent) {
    const uint8_t *cursor, *end;
    if (!ZX509Ext::List(cert, length, &cursor, &end)) return false;
    bool seen = false;
    uint8_t bits = 0;
    while (cursor < end) {
        Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return false;
        if (!ZX509Ext::IsId(e, ZX509Ext::kKeyUsage)) continue;
        if (seen || !ZX509Ext::KeyUsageBits(e, &bits)) return false;
        seen = true;
    }
    if (!seen) return whenAbsent;
    // Every required bit must be set: required 0x84 fails against bits 0x80.
    return (bits & required) == required;
}

// An absent extension gives false, and the OID itself must be listed: the any-usage OID that
// CheckLeaf accepts does not count here.
bool HasExtKeyUsage(const uint8_t* cert, int32_t length, const uint8_t* oid, int32_t oidLength) {
    if (!oid || oidLength <= 0) return false;
    Extension e;
    if (!ZX509Ext::Find(cert, length, ZX509Ext::kExtKeyUsage, 6, 8, &e)) return false;
    return ZX509Ext::EkuHas(e, oid, oidLength);
}

// Each of the three extensions may be missing, but one that is present must pass. An empty
// extension list therefore succeeds.
bool CheckLeaf(const uint8_t* cert, int32_t length, int32_t chainCount) {
    const uint8_t *cursor, *end;
    if (!ZX509Ext::List(cert, length, &cursor, &end)) return false;
    bool seenBc = false, seenKu = false, seenEku = false;
    while (cursor < end) {
        Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return false;
        if (e.critical && !ZX509Ext::IsKnown(e)) return false;
        if (ZX509Ext::IsId(e, ZX509Ext::kBasicConstraints)) {
            bool ca;
            if (seenBc || !LeafBasicConstraints(e, &ca)) return false;
            seenBc = true;
            // A leaf marked as CA passes only when it is the whole chain and signed by itself. The
            // chain count is tested first, which spares the signature check for longer chains.
            if (ca && (chainCount != 1 || !SelfSigned(cert, length))) return false;
        } else if (ZX509Ext::IsId(e, ZX509Ext::kKeyUsage)) {
            uint8_t bits;
            // One of 0x80, 0x20 or 0x08 is enough. A value of 0x04 alone, the bit CheckCa
            // requires, fails.
            if (seenKu || !ZX509Ext::KeyUsageBits(e, &bits) || !(bits & 0xA8)) return false;
            seenKu = true;
        } else if (ZX509Ext::IsId(e, ZX509Ext::kExtKeyUsage)) {
            if (seenEku || !ZX509Ext::EkuValid(e)) return false;
            if (!ZX509Ext::EkuHas(e, kServerAuth, sizeof kServerAuth) &&
                !ZX509Ext::EkuHas(e, kAnyEku, sizeof kAnyEku)) {
                return false;
            }
            seenEku = true;
        }
    }
    return true;
}

bool CheckCa(const uint8_t* cert, int32_t length, int32_t depth, uint8_t purpose) {
    const uint8_t *cursor, *end;
    if (!ZX509Ext::List(cert, length, &cursor, &end)) return false;
    uint8_t purposeOid[sizeof kServerAuth];
    memcpy(purposeOid, kServerAuth, sizeof kServerAuth);
    // The accepted usage differs from kServerAuth only in its last byte; purpose 1 rebuilds
    // kServerAuth itself.
    purposeOid[sizeof kServerAuth - 1] = purpose;
    bool seenBc = false, seenKu = false, seenEku = false;
    while (cursor < end) {
        Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return false;
        if (e.critical && !ZX509Ext::IsKnown(e)) return false;
        if (ZX509Ext::IsId(e, ZX509Ext::kBasicConstraints)) {
            if (seenBc || !CaBasicConstraints(e, depth)) return false;
            seenBc = true;
        } else if (ZX509Ext::IsId(e, ZX509Ext::kKeyUsage)) {
            uint8_t bits;
            if (seenKu || !ZX509Ext::KeyUsageBits(e, &bits) || !(bits & 0x04)) return false;
            seenKu = true;
        } else if (ZX509Ext::IsId(e, ZX509Ext::kExtKeyUsage)) {
            if (seenEku || !ZX509Ext::EkuValid(e)) return false;
            if (!ZX509Ext::EkuHas(e, purposeOid, sizeof purposeOid) &&
                !ZX509Ext::EkuHas(e, kAnyEku, sizeof kAnyEku)) {
                return false;
            }
            seenEku = true;
        }
    }
    // basicConstraints is the one extension a CA can't omit. keyUsage and extKeyUsage are judged
    // only when present.
    return seenBc;
}

bool GetSubjectAltName(const uint8_t* cert, int32_t length, const uint8_t** names,
                       int32_t* namesLength) {
    if (!names || !namesLength) return false;
    Extension e;
    // The wide field range lets the search go on past element 8, where HasExtKeyUsage stops.
    if (!ZX509Ext::Find(cert, length, ZX509Ext::kSubjectAltName, 6, 0x7fff, &e)) return false;
    return ZX509Walk::Whole(e.value, e.valueLength, ZDer::kSequence, names, namesLength);
}

} // namespace ZX509
