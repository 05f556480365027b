/*
 * Decides whether a response reports a usable status for one certificate. VerifyResponse presets
 * the outputs and checks the arguments, then Check runs the stages in order: ParseBasic and
 * ParseTbs split the bytes into Elements, ParseSingle looks for the entry that matches the Target,
 * the times are compared with `now`, and last the signature is tested. Elements point into the
 * caller's buffers, which must stay unchanged during the call. The first failing stage sets the
 * step number, and the status is handed out only after a signer has been accepted.
 */
#include "ZOcsp.h"
#include "ZCertKey.h"
#include "ZDer.h"
#include "ZOcspRead.h"
#include "ZX509.h"

#include <cstring>

using ZOcspRead::Element;
using ZOcspRead::Expect;

namespace ZOcsp {
namespace {

const uint8_t kBasicOid[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};
const uint8_t kOcspSigning[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09};

// ParseBasic fills the fields up to `certs` and ParseTbs the last two, so a Basic is complete only
// after both return kStepOk. `certs` is set only when `hasCerts` is true.
struct Basic {
    Element tbs; // signed bytes: header to end
    Element sigOid;
    const uint8_t* sig;
    int32_t sigLength;
    bool hasCerts;
    Element certs; // SEQUENCE of certificates
    Element responderId;
    Element responses;
};

// What a CertID has to agree with. The serial and issuer name come from the checked certificate,
// the key bits from the issuer's certificate, and all three are pointers into those inputs.
struct Target {
    const uint8_t* serial;
    int32_t serialLength;
    const uint8_t* issuerName;
    int32_t issuerNameLength;
    const uint8_t* issuerKeyBits;
    int32_t issuerKeyBitsLength;
};

// OCSPResponse down to the parts of the BasicOCSPResponse; a step number.
int32_t ParseBasic(const uint8_t* response, int32_t length, Basic* b) {
    const uint8_t* cursor = response;
    Element outer, e;
    if (!Expect(&cursor, response + length, ZDer::kSequence, &outer)) return kStepMalformed;
    // Each level sets the cursor to the content of the element just read and bounds the next reads
    // by that element's end, so an inner length cannot reach outside its parent.
    cursor = outer.content;
    if (!Expect(&cursor, outer.end, ZDer::kEnumerated, &e) || e.length < 1) return kStepMalformed;
    // Any value but 0 ends here with its own step, because such a response need not carry the 0xA0
    // part that is required next.
    if (e.content[0] != 0) return kStepNotSuccessful;
    Element bytes, seq, octets, basic;
    if (!Expect(&cursor, outer.end, 0xA0, &bytes)) return kStepMalformed;
    cursor = bytes.content;
    if (!Expect(&cursor, bytes.end, ZDer::kSequence, &seq)) return kStepMalformed;
    cursor = seq.content;
    if (!Expect(&cursor, seq.end, ZDer::kOid, &e) || e.length != sizeof kBasicOid ||
        memcmp(e.content, kBasicOid, sizeof kBasicOid) != 0) {
        return kStepMalformed;
    }
    if (!Expect(&cursor, seq.end, ZDer::kOctetString, &octets)) return kStepMalformed;
    cursor = octets.content;
    if (!Expect(&cursor, octets.end, ZDer::kSequence, &basic)) return kStepMalformed;
    cursor = basic.content;
    Element alg, sig;
    if (!Expect(&cursor, basic.end, ZDer::kSequence, &b->tbs)) return kStepMalformed;
    if (!Expect(&cursor, basic.end, ZDer::kSequence, &alg)) return kStepMalformed;
    const uint8_t* algCursor = alg.content;
    if (!Expect(&algCursor, alg.end, ZDer::kOid, &b->sigOid)) return kStepMalformed;
    // The first content byte of a BIT STRING counts unused bits and has to be 0 for a signature of
    // whole bytes. Requiring two bytes leaves at least one for the signature: a content of 257
    // bytes gives a signature of 256.
    if (!Expect(&cursor, basic.end, ZDer::kBitString, &sig) || sig.length < 2 ||
        sig.content[0] != 0) {
        return kStepMalformed;
    }
    b->sig = sig.content + 1;
    b->sigLength = sig.length - 1;
    Element certsTag;
    // Certificates are optional, so they are probed with a separate cursor and their absence is no
    // error. A 0xA0 element without a SEQUENCE inside also counts as having none, which leaves the
    // issuer itself as the only possible signer.
    const uint8_t* certsCursor = cursor;
    b->hasCerts = Expect(&certsCursor, basic.end, 0xA0, &certsTag);
    if (b->hasCerts) {
        const uint8_t* inner = certsTag.content;
        b->hasCerts = Expect(&inner, certsTag.end, ZDer::kSequence, &b->certs);
    }
    return kStepOk;
}

// Splits the signed part that ParseBasic located. It runs before the signature is checked, so
// nothing read here may be reported until Check has accepted a signer.
int32_t ParseTbs(Basic* b) {
    const uint8_t* cursor = b->tbs.content;
    const uint8_t* end = b->tbs.end;
    Element e;
    // The tag is looked at before Expect is called, since Expect moves the cursor even when the
    // tag differs and the responderID would then be skipped.
    if (cursor < end && *cursor == 0xA0 && !Expect(&cursor, end, 0xA0, &e)) return kStepMalformed;
    if (!ZOcspRead::Next(&cursor, end, &b->responderId)) return kStepMalformed;
    if (b->responderId.tag != 0xA1 && b->responderId.tag != 0xA2) return kStepMalformed;
    if (!Expect(&cursor, end, ZDer::kGeneralizedTime, &e)) return kStepMalformed;
    if (!Expect(&cursor, end, ZDer::kSequence, &b->responses)) return kStepMalformed;
    if (cursor == end) return kStepOk;
    Element exts, seq;
    // Whatever follows the responses has to be one extensions element that ends exactly where the
    // signed part ends; trailing bytes are refused.
    if (!Expect(&cursor, end, 0xA1, &exts) || cursor != end) return kStepMalformed;
    const uint8_t* inner = exts.content;
    if (!Expect(&inner, exts.end, ZDer::kSequence, &seq) || inner != exts.end) {
        return kStepMalformed;
    }
    return ZOcspRead::ExtensionsAcceptable(seq) ? kStepOk : kStepMalformed;
}

// Drops leading zero bytes so that two encodings of the same serial compare equal: 00 00 8F with
// *n = 3 becomes 8F with *n = 1. The last byte is kept, so a serial of zero remains one byte long.
const uint8_t* StripZeros(const uint8_t* p, int32_t* n) {
    while (*n > 1 && p[0] == 0) {
        p++;
        (*n)--;
    }
    return p;
}

// The digest buffer holds the longest result of HashForCertId, 64 bytes. An unsupported algorithm
// yields 0, and the n > 0 test keeps that from matching an empty hash.
bool HashMatches(const Element& alg, const uint8_t* data, int32_t length, const Element& hash) {
    uint8_t digest[64];
    int32_t n = HashForCertId(alg.content, alg.length, data, length, digest);
    return n > 0 && n == hash.length && memcmp(digest, hash.content, n) == 0;
}

struct Single {
    bool matches;
    uint8_t statusTag;
    Element thisUpdate;
    bool hasNext;
    Element nextUpdate;
};

// Reads one SingleResponse and moves the caller's cursor past it. A false return means broken
// structure or an unacceptable extension, which makes Check refuse the whole response; an entry
// for another certificate returns true with `matches` false.
bool ParseSingle(const uint8_t** cursor, const uint8_t* end, const Target& t, Single* s) {
    Element single, certId, alg, algOid, nameHash, keyHash, serial, status, e;
    if (!Expect(cursor, end, ZDer::kSequence, &single)) return false;
    const uint8_t* c = single.content;
    if (!Expect(&c, single.end, ZDer::kSequence, &certId)) return false;
    const uint8_t* id = certId.content;
    if (!Expect(&id, certId.end, ZDer::kSequence, &alg)) return false;
    const uint8_t* a = alg.content;
    if (!Expect(&a, alg.end, ZDer::kOid, &algOid)) return false;
    if (!Expect(&id, certId.end, ZDer::kOctetString, &nameHash)) return false;
    if (!Expect(&id, certId.end, ZDer::kOctetString, &keyHash)) return false;
    if (!Expect(&id, certId.end, ZDer::kInteger, &serial)) return false;
    // The status is a choice told apart by its tag, so any context-specific tag (0x80 to 0xBF)
    // passes here and Check judges the number in it.
    if (!ZOcspRead::Next(&c, single.end, &status) || status.tag < 0x80 || status.tag > 0xBF) {
        return false;
    }
    if (!Expect(&c, single.end, ZDer::kGeneralizedTime, &s->thisUpdate)) return false;
    // `s` is reused from entry to entry, so the flag is reset to keep an earlier entry's
    // nextUpdate from being taken for this one's.
    s->hasNext = false;
    if (c < single.end && *c == 0xA0) {
        if (!Expect(&c, single.end, 0xA0, &e)) return false;
        const uint8_t* inner = e.content;
        if (!Expect(&inner, e.end, ZDer::kGeneralizedTime, &s->nextUpdate) || inner != e.end) {
            return false;
        }
        s->hasNext = true;
    }
    if (c < single.end) {
        Element seq;
        if (!Expect(&c, single.end, 0xA1, &e) || c != single.end) return false;
        const uint8_t* inner = e.content;
        if (!Expect(&inner, e.end, ZDer::kSequence, &seq) || inner != e.end) return false;
        if (!ZOcspRead::ExtensionsAcceptable(seq)) return false;
    }
    s->statusTag = status.tag;
    int32_t ourLength = t.serialLength, theirLength = serial.length;
    const uint8_t* ours = StripZeros(t.serial, &ourLength);
    // An INTEGER without content gives nullptr and therefore cannot match.
    const uint8_t* theirs = serial.length > 0 ? StripZeros(serial.content, &theirLength) : nullptr;
    // The cheap serial comparison comes first, so the two hashes are computed only for an entry
    // with the right serial. Both hashes must agree too, because serials are unique only within
    // one issuer.
    s->matches = theirs && ourLength == theirLength && memcmp(ours, theirs, ourLength) == 0 &&
                 HashMatches(algOid, t.issuerName, t.issuerNameLength, nameHash) &&
                 HashMatches(algOid, t.issuerKeyBits, t.issuerKeyBitsLength, keyHash);
    return true;
}

bool SignedBy(const Basic& b, const ZCertKey* key) {
    // The signature covers the whole tbs element, so the bytes run from its header (`start`) and
    // not from its content.
    return ZCertKey::VerifySignature(key, b.sigOid.content, b.sigOid.length, b.tbs.start,
                                     static_cast<int32_t>(b.tbs.end - b.tbs.start), b.sig,
                                     b.sigLength);
}

// Looks among the sent certificates for one that the issuer authorised to sign responses. These
// certificates lie outside the signed part, so each has to prove itself through the issuer's
// signature, its usages and its validity at `now`. A candidate that fails is passed over; an
// unreadable element ends the search.
bool DelegatedSigner(const Basic& b, const ZCertKey* issuerKey, const uint8_t* issuerSubject,
                     int32_t issuerSubjectLength, const char* now) {
    if (!b.hasCerts) return false;
    const uint8_t* cursor = b.certs.content;
    while (cursor < b.certs.end) {
        Element cert;
        if (!ZOcspRead::Next(&cursor, b.certs.end, &cert)) return false;
        const uint8_t* c = cert.start;
        int32_t n = static_cast<int32_t>(cert.end - cert.start);
        const uint8_t* name;
        int32_t nameLength;
        // The two byte comparisons, issuer name and responderID, come before the signature checks
        // so that unrelated certificates cost little.
        if (!ZX509::GetIssuer(c, n, &name, &nameLength) || nameLength != issuerSubjectLength ||
            memcmp(name, issuerSubject, nameLength) != 0) {
            continue;
        }
        if (!MatchResponderId(b.responderId.tag, b.responderId.content, b.responderId.length, c,
                              n)) {
            continue;
        }
        if (ZX509::HasUnknownCriticalExtension(c, n) || !ZX509::HasKeyUsage(c, n, 0x80, true) ||
            !ZX509::VerifySignedBy(c, n, issuerKey) ||
            !ZX509::HasExtKeyUsage(c, n, kOcspSigning, sizeof kOcspSigning) ||
            !ZX509::IsValidAt(c, n, now)) {
            continue;
        }
        ZCertKey key;
        memset(&key, 0, sizeof key);
        // Being a proper responder is not enough: this key must also have signed this response,
        // else the next certificate is tried.
        if (ZX509::ReadPublicKey(c, n, &key) && SignedBy(b, &key)) return true;
    }
    return false;
}

int32_t Check(const uint8_t* response, int32_t responseLength, const uint8_t* cert,
              int32_t certLength, const uint8_t* issuer, int32_t issuerLength, const char* now,
              int32_t* status) {
    Basic b;
    int32_t step = ParseBasic(response, responseLength, &b);
    if (step == kStepOk) step = ParseTbs(&b);
    if (step != kStepOk) return step;
    Target t;
    if (!ZX509::GetSerial(cert, certLength, &t.serial, &t.serialLength) ||
        !ZX509::GetIssuer(cert, certLength, &t.issuerName, &t.issuerNameLength) ||
        !ZX509::GetPublicKeyBits(issuer, issuerLength, &t.issuerKeyBits, &t.issuerKeyBitsLength)) {
        return kStepMalformed;
    }
    if (b.responses.length == 0) return kStepNoMatch;
    const uint8_t* cursor = b.responses.content;
    Single s;
    // The loop condition reads `matches` before ParseSingle has set it. The search stops at the
    // first match, so later entries are neither parsed nor considered.
    s.matches = false;
    while (cursor < b.responses.end && !s.matches) {
        if (!ParseSingle(&cursor, b.responses.end, t, &s)) return kStepMalformed;
    }
    if (!s.matches) return kStepNoMatch;
    // The low five bits of the tag are the choice number: 0x80 gives 0 (kGood), 0xA1 gives 1
    // (kRevoked) and 0x82 gives 2 (kUnknown). A larger number is malformed.
    int32_t found = s.statusTag & 0x1F;
    if (found > kUnknown) return kStepMalformed;
    char thisUpdate[14], nextUpdate[14];
    if (!ZX509::NormalizeTime(reinterpret_cast<const char*>(s.thisUpdate.content),
                              s.thisUpdate.length, true, thisUpdate)) {
        return kStepMalformed;
    }
    if (s.hasNext && !ZX509::NormalizeTime(reinterpret_cast<const char*>(s.nextUpdate.content),
                                           s.nextUpdate.length, true, nextUpdate)) {
        return kStepMalformed;
    }
    // Times of 14 digits, year first, sort as text in time order, so memcmp suffices. Equality
    // passes at both ends. `nextUpdate` is filled only when hasNext is set and must not be read
    // otherwise.
    if (memcmp(thisUpdate, now, 14) > 0) return kStepStale;
    if (s.hasNext && memcmp(now, nextUpdate, 14) > 0) return kStepStale;

    ZCertKey issuerKey;
    memset(&issuerKey, 0, sizeof issuerKey);
    const uint8_t* subject;
    int32_t subjectLength;
    if (!ZX509::ReadPublicKey(issuer, issuerLength, &issuerKey) ||
        !ZX509::GetSubject(issuer, issuerLength, &subject, &subjectLength)) {
        return kStepSignature;
    }
    // The issuer's key is tried only when the responderID designates the issuer. If that or the
    // signature fails, the delegated certificates get their turn.
    bool accepted = (MatchResponderId(b.responderId.tag, b.responderId.content,
                                      b.responderId.length, issuer, issuerLength) &&
                     SignedBy(b, &issuerKey)) ||
                    DelegatedSigner(b, &issuerKey, subject, subjectLength, now);
    if (!accepted) return kStepSignature;
    *status = found;
    return kStepOk;
}

} // namespace

bool VerifyResponse(const uint8_t* response, int32_t responseLength, const uint8_t* cert,
                    int32_t certLength, const uint8_t* issuer, int32_t issuerLength,
                    const char* now, int32_t* status, int32_t* failureStep) {
    // The outputs are set before the arguments are tested, so an early return leaves -1 and
    // kStepMalformed rather than the caller's old values.
    if (status) *status = -1;
    if (failureStep) *failureStep = kStepMalformed;
    if (!response || responseLength < 8 || !cert || !issuer || certLength < 1 || issuerLength < 1 ||
        !now || !status) {
        return false;
    }
    int32_t step =
        Check(response, responseLength, cert, certLength, issuer, issuerLength, now, status);
    if (failureStep) *failureStep = step;
    return step == kStepOk;
}

} // namespace ZOcsp
