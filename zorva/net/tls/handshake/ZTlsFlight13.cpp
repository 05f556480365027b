/*
 * Walks the decrypted handshake bytes message by message, puts each known one into its slot and
 * succeeds only at a valid Finished. The slots point into the caller's buffer, which must outlive
 * them. Their lengths include the 4 byte header, so a non-zero length also serves as the mark that
 * a message was seen.
 */
#include "ZTlsFlight13.h"

#include "ZTlsTypes.h"
#include "ZTlsWire.h"

namespace {

// Takes one message into its slot when the order allows it.
bool Place(ZTlsFlight13* f, uint8_t type, const uint8_t* m, int32_t length) {
    ZTlsFlightMessage message = {m, length};
    switch (type) {
    case ZTlsType::kEncryptedExtensions:
        if (f->ee.length) return false;
        f->ee = message;
        return true;
    case ZTlsType::kCertificateRequest:
        if (!f->ee.length || f->cr.length || f->certificate.length) return false;
        f->cr = message;
        return true;
    case ZTlsType::kCertificate:
        if (!f->ee.length || f->certificate.length) return false;
        f->certificate = message;
        return true;
    case ZTlsType::kCertificateVerify:
        if (!f->certificate.length || f->cv.length) return false;
        f->cv = message;
        return true;
    default:
        return true; // skipped
    }
}

} // namespace

bool ZTlsSplitFlight13(const uint8_t* data, int32_t length, int32_t hashLength, ZTlsFlight13* out) {
    *out = {};
    int32_t at = 0;
    while (length - at >= 4) {
        uint8_t type = data[at];
        int32_t size = 4 + int32_t(ZTlsGet24(data + at + 1));
        if (size > length - at) return false;
        const uint8_t* m = data + at;
        at += size;
        if (type == ZTlsType::kFinished) {
            // Certificate and CertificateVerify come both or not at all; neither is normal when a
            // PSK is used.
            if (!out->ee.length || (out->certificate.length != 0) != (out->cv.length != 0) ||
                size - 4 != hashLength)
                return false;
            out->finished = {m, size};
            return true;
        }
        if (!Place(out, type, m, size)) return false;
    }
    // The bytes ended before a Finished, perhaps inside a header.
    return false;
}
