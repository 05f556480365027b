/*
 * Finds parts of an X.509 certificate by walking its DER encoding, without copying: the results
 * point into the caller's buffer and are valid only as long as it is. ZX509Walk::Tbs opens the
 * outer SEQUENCE and isolates the signed part, and GetTbsField counts fields inside that. The
 * issuer, subject, key and serial getters are built on GetTbsField with fixed indexes.
 * GetSignature instead continues past the signed part, to the algorithm and signature that follow
 * it.
 */
#include "ZDer.h"
#include "ZX509.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509Walk {

// Reads one element that must have the given tag and fill the input exactly, so trailing bytes
// make it fail. The result excludes the header.
bool Whole(const uint8_t* data, int32_t length, uint8_t tag, const uint8_t** content,
           int32_t* contentLength) {
    if (!data || length < 2) return false;
    uint8_t t;
    int32_t n;
    int32_t header = ZDer::ReadHeader(data, length, &t, &n);
    if (header < 0 || t != tag || header + n != length) return false;
    *content = data + header;
    *contentLength = n;
    return true;
}

// `tbs` covers the element with its own tag and length, since those bytes are signed too. The
// optional `rest` and `certEnd` bound what follows it in the certificate.
bool Tbs(const uint8_t* cert, int32_t length, const uint8_t** tbs, int32_t* tbsLength,
         const uint8_t** rest, const uint8_t** certEnd) {
    const uint8_t* content;
    int32_t n;
    if (!Whole(cert, length, ZDer::kSequence, &content, &n)) return false;
    const uint8_t* cursor = content;
    const uint8_t* end = content + n;
    uint8_t tag;
    const uint8_t* tbsContent;
    int32_t tbsContentLength;
    if (!ZDer::Next(&cursor, end, &tag, &tbsContent, &tbsContentLength)) return false;
    if (tag != ZDer::kSequence) return false;
    *tbs = content;
    *tbsLength = static_cast<int32_t>(cursor - content);
    if (rest) *rest = cursor;
    if (certEnd) *certEnd = end;
    return true;
}

// The version field, tagged 0xA0, is optional. Skipping it here gives the serial number index 0
// whether or not a version is present. Null means the version element could not be read.
const uint8_t* FirstField(const uint8_t* content, const uint8_t* end) {
    const uint8_t* cursor = content;
    if (cursor < end && *cursor == 0xA0) {
        uint8_t tag;
        const uint8_t* c;
        int32_t n;
        if (!ZDer::Next(&cursor, end, &tag, &c, &n)) return nullptr;
    }
    return cursor;
}

// `alg` is the AlgorithmIdentifier content without its header, and `bits` still starts with the
// unused-bits byte. Anything after the BIT STRING is refused. The outputs may have been written
// even when this returns false.
bool SpkiParts(const uint8_t* cert, int32_t length, const uint8_t** alg, int32_t* algLength,
               const uint8_t** bits, int32_t* bitsLength) {
    const uint8_t* spki;
    int32_t spkiLength;
    if (!ZX509::GetSpki(cert, length, &spki, &spkiLength)) return false;
    const uint8_t* content;
    int32_t n;
    if (!Whole(spki, spkiLength, ZDer::kSequence, &content, &n)) return false;
    const uint8_t* cursor = content;
    const uint8_t* end = content + n;
    uint8_t tag;
    if (!ZDer::Next(&cursor, end, &tag, alg, algLength) || tag != ZDer::kSequence) return false;
    if (!ZDer::Next(&cursor, end, &tag, bits, bitsLength) || tag != ZDer::kBitString) return false;
    return cursor == end;
}

} // namespace ZX509Walk

namespace ZX509 {

bool GetTbs(const uint8_t* cert, int32_t length, const uint8_t** tbs, int32_t* tbsLength) {
    if (!tbs || !tbsLength) return false;
    return ZX509Walk::Tbs(cert, length, tbs, tbsLength, nullptr, nullptr);
}

// Indexes count from the serial number: 0 serial, 1 signature algorithm, 2 issuer, 3 validity, 4
// subject, 5 public key. The returned field includes its tag and length, so callers can pass it on
// to Whole.
bool GetTbsField(const uint8_t* cert, int32_t length, int32_t index, const uint8_t** field,
                 int32_t* fieldLength, uint8_t* tag) {
    if (!field || !fieldLength || index < 0) return false;
    const uint8_t* tbs;
    int32_t tbsLength;
    if (!GetTbs(cert, length, &tbs, &tbsLength)) return false;
    uint8_t t;
    int32_t n;
    int32_t header = ZDer::ReadHeader(tbs, tbsLength, &t, &n);
    const uint8_t* end = tbs + header + n;
    const uint8_t* cursor = ZX509Walk::FirstField(tbs + header, end);
    if (!cursor) return false;
    // The loop has no bound of its own: it ends at the wanted index or when Next fails because the
    // fields have run out.
    for (int32_t i = 0;; i++) {
        const uint8_t* start = cursor;
        const uint8_t* content;
        if (!ZDer::Next(&cursor, end, &t, &content, &n)) return false;
        if (i == index) {
            *field = start;
            *fieldLength = static_cast<int32_t>(cursor - start);
            if (tag) *tag = t;
            return true;
        }
    }
}

// Gives the INTEGER content as encoded, so a leading zero byte that keeps the number positive is
// part of the result.
bool GetSerial(const uint8_t* cert, int32_t length, const uint8_t** serial, int32_t* serialLength) {
    const uint8_t* field;
    int32_t n;
    uint8_t tag;
    if (!serial || !serialLength || !GetTbsField(cert, length, 0, &field, &n, &tag)) return false;
    const uint8_t* content;
    int32_t contentLength;
    if (!ZX509Walk::Whole(field, n, ZDer::kInteger, &content, &contentLength)) return false;
    if (contentLength < 1) return false;
    *serial = content;
    *serialLength = contentLength;
    return true;
}

// GetTbsField fills the outputs before the tag is tested, so they may be set even when this
// returns false.
static bool SequenceField(const uint8_t* cert, int32_t length, int32_t index, const uint8_t** out,
                          int32_t* outLength) {
    uint8_t tag;
    if (!out || !outLength || !GetTbsField(cert, length, index, out, outLength, &tag)) {
        return false;
    }
    return tag == ZDer::kSequence;
}

bool GetIssuer(const uint8_t* cert, int32_t length, const uint8_t** name, int32_t* nameLength) {
    return SequenceField(cert, length, 2, name, nameLength);
}

bool GetSubject(const uint8_t* cert, int32_t length, const uint8_t** name, int32_t* nameLength) {
    return SequenceField(cert, length, 4, name, nameLength);
}

// Compares the encoded names byte for byte. Names that differ only in case or string type count as
// different here, unlike in ZX509NameMatch. No signature is checked.
bool IsSelfIssued(const uint8_t* cert, int32_t length) {
    const uint8_t *issuer, *subject;
    int32_t issuerLength, subjectLength;
    return GetIssuer(cert, length, &issuer, &issuerLength) &&
           GetSubject(cert, length, &subject, &subjectLength) && issuerLength == subjectLength &&
           memcmp(issuer, subject, size_t(issuerLength)) == 0;
}

bool GetSpki(const uint8_t* cert, int32_t length, const uint8_t** spki, int32_t* spkiLength) {
    return SequenceField(cert, length, 5, spki, spkiLength);
}

bool GetPublicKeyBits(const uint8_t* cert, int32_t length, const uint8_t** bits,
                      int32_t* bitsLength) {
    const uint8_t* alg;
    int32_t algLength;
    const uint8_t* c;
    int32_t cl;
    if (!bits || !bitsLength || !ZX509Walk::SpkiParts(cert, length, &alg, &algLength, &c, &cl))
        return false;
    // Requires a zero unused-bits byte and at least one key byte, then drops the former from the
    // result.
    if (cl < 2 || c[0] != 0) return false;
    *bits = c + 1;
    *bitsLength = cl - 1;
    return true;
}

// Returns the algorithm's OID content and the signature bytes. The algorithm's parameters are not
// returned, though they do take part in the comparison of the two copies.
bool GetSignature(const uint8_t* cert, int32_t length, const uint8_t** oid, int32_t* oidLength,
                  const uint8_t** signature, int32_t* signatureLength) {
    if (!oid || !oidLength || !signature || !signatureLength) return false;
    const uint8_t *tbs, *cursor, *end;
    int32_t tbsLength;
    if (!ZX509Walk::Tbs(cert, length, &tbs, &tbsLength, &cursor, &end)) return false;
    uint8_t tag;
    int32_t n;
    int32_t header = ZDer::ReadHeader(tbs, tbsLength, &tag, &n);
    const uint8_t* tbsEnd = tbs + header + n;
    const uint8_t* field = ZX509Walk::FirstField(tbs + header, tbsEnd);
    const uint8_t* c;
    // Steps over the serial number, leaving `field` on the algorithm inside the signed part.
    if (!field || !ZDer::Next(&field, tbsEnd, &tag, &c, &n) || tag != ZDer::kInteger) return false;
    const uint8_t* innerAlg = field;
    if (!ZDer::Next(&field, tbsEnd, &tag, &c, &n) || tag != ZDer::kSequence) return false;
    int32_t innerAlgLength = static_cast<int32_t>(field - innerAlg);

    const uint8_t* outerAlg = cursor;
    const uint8_t* algContent;
    int32_t algLength;
    if (!ZDer::Next(&cursor, end, &tag, &algContent, &algLength) || tag != ZDer::kSequence) {
        return false;
    }
    // The outer algorithm lies outside the signed bytes, so it must repeat the inner one exactly,
    // header and parameters included. Otherwise it could be changed without affecting the signed
    // part.
    if (cursor - outerAlg != innerAlgLength) return false;
    for (int32_t i = 0; i < innerAlgLength; i++) {
        if (outerAlg[i] != innerAlg[i]) return false;
    }
    const uint8_t* algCursor = algContent;
    const uint8_t* oidContent;
    int32_t oidContentLength;
    if (!ZDer::Next(&algCursor, algContent + algLength, &tag, &oidContent, &oidContentLength) ||
        tag != ZDer::kOid) {
        return false;
    }
    if (!ZDer::Next(&cursor, end, &tag, &c, &n) || tag != ZDer::kBitString) return false;
    // The signature must be the last element of the certificate and consist of whole bytes.
    if (cursor != end || n < 1 || c[0] != 0) return false;
    *oid = oidContent;
    *oidLength = oidContentLength;
    *signature = c + 1;
    *signatureLength = n - 1;
    return true;
}

} // namespace ZX509
