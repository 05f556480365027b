// Bounds-checked readers of TLS 1.3 handshake messages and extensions.
//
// They never allocate and never read outside [data, data + length). Each
// returns false for anything malformed; pointers they hand out point into
// the input. Outputs are written only on success unless said otherwise.
#pragma once

#include <cstdint>

// Type and 24-bit length of a handshake message; needs length > 3. The
// length is not checked against the data.
bool ZTlsReadHandshakeHeader(const uint8_t* data, int32_t length, uint8_t* type,
                             int32_t* messageLength);

// Data and length of the first extension of `type` in an extension block
// (the extensions without their outer length). The walk gives up (false) at
// fewer than 4 remaining bytes or at an extension that overruns the block.
bool ZTlsFindExtension(const uint8_t* block, int32_t length, uint16_t type, const uint8_t** data,
                       int32_t* dataLength);

// ZTlsFindExtension over the extensions of a ServerHello body (length > 34,
// session id echo of at most 32 bytes, extension block within the body).
bool ZTlsFindServerHelloExtension(const uint8_t* body, int32_t length, uint16_t type,
                                  const uint8_t** data, int32_t* dataLength);

// A ServerHello body of at least 38 bytes: the random is copied out (also on
// failure, once it was read), the session id echo (at most 32 bytes) skipped,
// the compression byte must be 0 and the extension block must fit the body
// (bytes after it are ignored). supported_versions must have length 2;
// key_share must have length >= 4, its key length + 4 must equal the
// extension length and the key fit keyCapacity (it is copied out). Other
// extensions are ignored. True only for version 0x0304 with a non-empty key.
bool ZTlsParseServerHello(const uint8_t* body, int32_t length, uint8_t serverRandom[32],
                          uint16_t* suite, uint16_t* group, uint8_t* key, int32_t keyCapacity,
                          int32_t* keyLength, uint16_t* selectedVersion);

// A ServerHello body whose random is the HelloRetryRequest's (SHA-256 of
// "HelloRetryRequest"); length at least 34.
bool ZTlsIsHelloRetryRequest(const uint8_t* body, int32_t length);

// A HelloRetryRequest body answering a ClientHello without a session id:
// the HelloRetryRequest random, an empty session id echo, compression 0 and
// an extension block ending the body exactly that holds supported_versions
// selecting 0x0304, and key_share (the selected group alone) or a cookie
// (1..0xFFFF bytes behind its length) or both; each at most once, nothing
// else. *group is 0 without key_share, *cookie null without a cookie.
bool ZTlsParseHelloRetryRequest(const uint8_t* body, int32_t length, uint16_t* suite,
                                uint16_t* group, const uint8_t** cookie, int32_t* cookieLength);

// The first protocol name of an ALPN extension body (length > 2): the list
// length + 2 must equal the length; the name must be non-empty and fit.
// *count receives the number of names when the whole list is well formed,
// else 0.
bool ZTlsParseAlpnExtension(const uint8_t* data, int32_t length, const uint8_t** name,
                            int32_t* nameLength, int32_t* count = nullptr);

// A CertificateRequest body: its context, and the signature schemes of its
// signature_algorithms extension (big-endian pairs in the input). The
// extension block must end exactly at the body's end; every extension must
// fit; signature_algorithms must have an even list of at least one scheme
// whose length + 2 equals the extension length. Other extensions are ignored.
bool ZTlsParseCertificateRequest(const uint8_t* body, int32_t length, const uint8_t** context,
                                 int32_t* contextLength, const uint8_t** schemes,
                                 int32_t* schemeCount);

// A CertificateStatus (the status_request entry extension of a Certificate):
// status type 1 (OCSP) and a 24-bit length that ends exactly at the end.
bool ZTlsParseCertificateStatus(const uint8_t* data, int32_t length, const uint8_t** response,
                                int32_t* responseLength);

// A KeyUpdate body: exactly one byte, 0 (not requested) or 1 (requested).
bool ZTlsParseKeyUpdate(const uint8_t* body, int32_t length, uint8_t* request);

struct ZTlsNewSessionTicket {
    uint32_t lifetime;
    uint32_t ageAdd;
    const uint8_t* nonce;
    int32_t nonceLength; // 0..255
    const uint8_t* ticket;
    int32_t ticketLength; // at least 1
};

// A NewSessionTicket body (length > 10); its extension block must end
// exactly at the body's end. Extensions are not interpreted.
bool ZTlsParseNewSessionTicket(const uint8_t* body, int32_t length, ZTlsNewSessionTicket* out);

// Called per certificate entry; `offset` is where the certificate's DER bytes
// start in the Certificate body. Returning false stops the walk.
using ZTlsCertificateVisitor = bool (*)(const uint8_t* certificate, int32_t length, void* user,
                                        int32_t offset);

// Walks the entries of a Certificate body: context, 24-bit list within the
// body, then per entry a non-empty certificate and its extension block, all
// within the list. False at the first malformed entry or when the visitor
// says stop; true when the whole list was walked.
bool ZTlsForEachCertificate(const uint8_t* body, int32_t length, ZTlsCertificateVisitor visitor,
                            void* user);

// The stapled OCSP response of the leaf (its status_request entry extension,
// when ZTlsParseCertificateStatus accepts it) and the second certificate as
// the issuer, from the first two entries of a Certificate body. Malformed
// framing gives false; what is absent is reported as null and length 0.
bool ZTlsFindStapledOcsp(const uint8_t* body, int32_t length, const uint8_t** response,
                         int32_t* responseLength, const uint8_t** issuer, int32_t* issuerLength);
