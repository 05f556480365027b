// Walking the entries of a Certificate message, and finding the stapled
// OCSP response in them.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

namespace {

// The certificate list of a Certificate body, after its context.
bool CertificateList(const uint8_t* body, int32_t length, ZTlsCursor* list) {
    // The context block has to be read first because its length decides where the list starts. On
    // success `list` covers the entries alone, without their 3-byte length.
    if (!body || length < 0) return false;
    ZTlsCursor at{body, length};
    ZTlsCursor context;
    return at.Block(1, &context) && at.Block(3, list);
}

// The next entry: its certificate (non-empty) and its extension block.
bool NextEntry(ZTlsCursor* list, ZTlsCursor* certificate, ZTlsCursor* extensions) {
    return list->Block(3, certificate) && certificate->left > 0 && list->Block(2, extensions);
}

} // namespace

// Walks the entries in message order, handing each certificate to the visitor with its offset in
// `body`. With an empty context the first offset is 1 + 3 + 3 = 7. An empty list returns true
// without a call. False means either a malformed entry or a visitor that stopped, and earlier
// entries may already have been visited.
bool ZTlsForEachCertificate(const uint8_t* body, int32_t length, ZTlsCertificateVisitor visitor,
                            void* user) {
    ZTlsCursor list;
    if (!visitor || !CertificateList(body, length, &list)) return false;
    while (list.left > 0) {
        ZTlsCursor certificate, extensions;
        if (!NextEntry(&list, &certificate, &extensions)) return false;
        if (!visitor(certificate.at, certificate.left, user, int32_t(certificate.at - body)))
            return false;
    }
    return true;
}

// Looks at no more than two entries: the first for its stapled response, the second as the issuer.
// All results point into `body`, so they last only as long as it does. A missing response or
// issuer stays null with length 0 and is no failure.
bool ZTlsFindStapledOcsp(const uint8_t* body, int32_t length, const uint8_t** response,
                         int32_t* responseLength, const uint8_t** issuer, int32_t* issuerLength) {
    if (!response || !responseLength || !issuer || !issuerLength) return false;
    *response = *issuer = nullptr;
    *responseLength = *issuerLength = 0;
    ZTlsCursor list;
    if (!CertificateList(body, length, &list)) return false;
    for (int32_t entry = 0; entry < 2 && list.left > 0; entry++) {
        ZTlsCursor certificate, extensions;
        if (!NextEntry(&list, &certificate, &extensions)) return false;
        if (entry == 1) {
            *issuer = certificate.at;
            *issuerLength = certificate.left;
            break;
        }
        const uint8_t* status;
        int32_t statusLength;
        // The order of the && keeps `status` from being read unless the extension was found. A
        // staple that does not parse is dropped, and the walk goes on to the issuer.
        if (ZTlsFindExtension(extensions.at, extensions.left, ZTlsType::kStatusRequest, &status,
                              &statusLength) &&
            !ZTlsParseCertificateStatus(status, statusLength, response, responseLength)) {
            *response = nullptr;
            *responseLength = 0;
        }
    }
    return true;
}
