// X.509 certificates (RFC 5280) as caller-owned DER byte ranges. There is no
// parsed object: every call walks the bytes again from the start and answers
// pointers into them. A certificate must be one SEQUENCE spanning exactly the
// given length; trailing bytes make every locator fail.
//
// Times are 14 ASCII digits (YYYYMMDDhhmmss, UTC), compared as text.
#pragma once

#include "ZBytes.h"
#include "ZCertKey.h"

#include <cstdint>

namespace ZX509 {

// --- Locators (elements numbered after the optional version) ---
// The TBSCertificate with its header: the signed bytes.
bool GetTbs(const uint8_t* cert, int32_t length, const uint8_t** tbs, int32_t* tbsLength);
// TBS element `index` (0 serialNumber .. 5 subjectPublicKeyInfo, then the
// unique ids and extensions), header included; `tag` may be null.
bool GetTbsField(const uint8_t* cert, int32_t length, int32_t index, const uint8_t** field,
                 int32_t* fieldLength, uint8_t* tag);
// serialNumber content without its header.
bool GetSerial(const uint8_t* cert, int32_t length, const uint8_t** serial, int32_t* serialLength);
// Issuer and subject Names, headers included.
bool GetIssuer(const uint8_t* cert, int32_t length, const uint8_t** name, int32_t* nameLength);
bool GetSubject(const uint8_t* cert, int32_t length, const uint8_t** name, int32_t* nameLength);
// Issuer and subject are the same Name, byte for byte.
bool IsSelfIssued(const uint8_t* cert, int32_t length);
// subjectPublicKeyInfo with its header.
bool GetSpki(const uint8_t* cert, int32_t length, const uint8_t** spki, int32_t* spkiLength);
// subjectPublicKey bits after the unused-bits byte (which must be 0).
bool GetPublicKeyBits(const uint8_t* cert, int32_t length, const uint8_t** bits,
                      int32_t* bitsLength);
// The two validity texts copied without NUL; the flags tell GeneralizedTime.
bool GetValidity(const uint8_t* cert, int32_t length, char* notBefore, int32_t notBeforeCapacity,
                 int32_t* notBeforeLength, char* notAfter, int32_t notAfterCapacity,
                 int32_t* notAfterLength, bool* notBeforeGeneralized = nullptr,
                 bool* notAfterGeneralized = nullptr);
// signatureAlgorithm OID content and signature bytes. The outer algorithm
// must equal the TBS one byte for byte.
bool GetSignature(const uint8_t* cert, int32_t length, const uint8_t** oid, int32_t* oidLength,
                  const uint8_t** signature, int32_t* signatureLength);

// --- Public keys (exact algorithm identifiers, uncompressed points) ---
bool GetEd25519Key(const uint8_t* cert, int32_t length, uint8_t out[32]);
bool GetP256Key(const uint8_t* cert, int32_t length, uint8_t out[64]);
bool GetP384Key(const uint8_t* cert, int32_t length, uint8_t out[96]);
bool GetP521Key(const uint8_t* cert, int32_t length, uint8_t out[132]);
bool GetRsaKey(const uint8_t* cert, int32_t length, uint8_t* modulus, int32_t modulusCapacity,
               int32_t* modulusLength, uint8_t* exponent, int32_t exponentCapacity,
               int32_t* exponentLength);
// Fills `key` (subject hash included); false for unsupported key types.
bool ReadPublicKey(const uint8_t* cert, int32_t length, ZCertKey* key);

// --- Times ---
// UTCTime (12 digits, years 1950-2049) or GeneralizedTime (14 digits), an
// optional trailing 'Z'; fractions and offsets are refused.
bool NormalizeTime(const char* text, int32_t length, bool generalized, char out[14]);
// Unix seconds -> 14 UTC digits (years 0000-9999); false outside them.
bool TimeFromUnix(int64_t seconds, char out[14]);
// notBefore <= now <= notAfter, both inclusive.
bool IsValidAt(const uint8_t* cert, int32_t length, const char* now);

// --- Signatures ---
bool VerifySignedBy(const uint8_t* cert, int32_t length, const ZCertKey* issuer);
bool VerifySignedByEd25519(const uint8_t* cert, int32_t length, const uint8_t key[32]);

// --- Extensions ---
// True when a critical extension outside the known set is present or the
// extensions cannot be read.
bool HasUnknownCriticalExtension(const uint8_t* cert, int32_t length);
// keyUsage holds all `required` bits (first bits byte); `whenAbsent` when
// there is no keyUsage; false when malformed.
bool HasKeyUsage(const uint8_t* cert, int32_t length, uint8_t required, bool whenAbsent);
// The first extKeyUsage lists exactly this OID (anyExtendedKeyUsage does
// not stand in for it).
bool HasExtKeyUsage(const uint8_t* cert, int32_t length, const uint8_t* oid, int32_t oidLength);
// May be the leaf of a TLS server chain of `chainCount` certificates.
bool CheckLeaf(const uint8_t* cert, int32_t length, int32_t chainCount);
// May issue at `depth` (the intermediates between it and the leaf that are
// not self-issued; 0 for the leaf's issuer) for purpose
// 1.3.6.1.5.5.7.3.<purpose>.
bool CheckCa(const uint8_t* cert, int32_t length, int32_t depth, uint8_t purpose);
// Content of the first subjectAltName's GeneralNames SEQUENCE.
bool GetSubjectAltName(const uint8_t* cert, int32_t length, const uint8_t** names,
                       int32_t* namesLength);

// --- Name constraints (RFC 5280 section 4.2.1.10) ---
// DNS names, IP addresses, e-mail addresses and directory names are
// checked. DNS names and IP addresses in subjectAltName entries only (never
// the common name): a DNS base covers itself and every name with labels
// added on the left; one with a leading dot only the latter; an excluded
// base also catches a wildcard name that could stand for it. E-mail
// addresses in subjectAltName entries, or when there is none the subject's
// emailAddress attributes: a base with an '@' is one mailbox, one with a
// leading dot a domain below which every host is, any other one host.
// Directory names: the subject (unless empty) and subjectAltName entries,
// within a base whose RDNs are their first ones (strings compared with
// ASCII case and white-space runs folded). A constraint on another form
// restricts nothing when the extension is not critical; when it is, a
// certificate with a subjectAltName entry of that form is refused.
//
// The nameConstraints extension: 1 with its value (the OCTET STRING
// content) and critical flag, 0 without one, -1 when the extensions cannot
// be read or there are two.
int32_t FindNameConstraints(const uint8_t* cert, int32_t length, const uint8_t** value,
                            int32_t* valueLength, bool* critical);
// The names of `cert` lie within the constraints `value`; false also for a
// malformed value (empty, a minimum or maximum, an iPAddress base other
// than 8 or 32 bytes, a directoryName base that is not a Name) or
// certificate, and for a name of a constrained form that its rules cannot
// read (an e-mail address without '@' and host, a Name with a string
// value that does not decode).
bool SatisfiesNameConstraints(const uint8_t* value, int32_t valueLength, bool critical,
                              const uint8_t* cert, int32_t length);
// A path (leaf first, each certificate issued by the next) keeps every
// constraint on it: each certificate's for the certificates below it, and
// the anchor's (`anchorValue`, may be null) for all of them; self-issued
// certificates other than the leaf are exempt.
bool PathNameConstraintsHold(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                             const uint8_t* anchorValue, int32_t anchorLength, bool anchorCritical);

// --- Host names ---
// subjectAltName only (never the common name); one-label leftmost wildcards.
bool MatchesHost(const uint8_t* cert, int32_t length, const char* host, int32_t hostLength);
// "[...]" stripped, then IPv6 when it holds ':', else IPv4.
bool ParseIpLiteral(const char* text, int32_t length, uint8_t out[16], int32_t* addressLength);
bool ParseIpv4(const char* text, int32_t length, uint8_t out[4]);
bool ParseIpv6(const char* text, int32_t length, uint8_t out[16]);

// --- Chains (leaf first, each certificate issued by the next; the name
// constraints of the chain's certificates are kept, and a self-issued
// intermediate does not count against a pathLenConstraint) ---
bool VerifyChain(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                 const ZCertKey* anchor, const char* host, int32_t hostLength, const char* now);
bool VerifyChainEd25519Root(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                            const uint8_t rootKey[32], const char* host, int32_t hostLength,
                            const char* now);

// Concatenated DER certificates (1 to 65536 bytes, at most 16, covering the
// input exactly) -> their number, or -1.
int32_t SplitDerList(const uint8_t* data, int32_t length, const uint8_t** certs, int32_t* lengths,
                     int32_t capacity);

// Puts a client chain (concatenated DER, as SplitDerList takes it) into
// sending order: the leaf first (the certificate carrying `ownKey` when
// given, the public half of the client's private key; else the first that
// issued none of the others), then its issuers by name, then the rest in
// input order. `out` is replaced only on success.
bool OrderClientChain(const uint8_t* data, int32_t length, const ZCertKey* ownKey, ZBytes* out);

} // namespace ZX509
