// The bodies of the client's Certificate and CertificateVerify messages.
#include "ZTlsWire.h"
#include "ZTlsWrite.h"

#include <cstring>

// Checks all input and sums the list before writing, so -1 leaves `out` untouched. One 1000-byte
// certificate with an empty context makes a list of 1005 and a body of 1009 bytes.
int32_t ZTlsWriteCertificateBody(const uint8_t* context, int32_t contextLength,
                                 const uint8_t* const* certificates, const int32_t* lengths,
                                 int32_t count, uint8_t* out, int32_t room) {
    if (!certificates || !lengths || !out || count < 1) return -1;
    if (contextLength < 0 || contextLength > 255 || (contextLength > 0 && !context)) return -1;
    int64_t list = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!certificates[i] || lengths[i] < 1 || lengths[i] > 0xFFFFFA) return -1;
        // Five bytes of framing per certificate: a 3-byte length before it and a 2-byte extensions
        // length after it. The limit is tested on each pass, so the sum stays within 24 bits and a
        // single certificate can have at most 0xFFFFF5 bytes.
        list += int64_t(lengths[i]) + 5;
        if (list > 0xFFFFFA) return -1;
    }
    if (room < contextLength + list + 4) return -1;

    out[0] = uint8_t(contextLength);
    if (contextLength > 0) memcpy(out + 1, context, size_t(contextLength));
    uint8_t* at = out + 1 + contextLength;
    ZTlsPut24(at, uint32_t(list));
    at += 3;
    for (int32_t i = 0; i < count; i++) {
        ZTlsPut24(at, uint32_t(lengths[i]));
        memcpy(at + 3, certificates[i], size_t(lengths[i]));
        at += 3 + lengths[i];
        at[0] = 0; // no entry extensions
        at[1] = 0;
        at += 2;
    }
    return int32_t(at - out);
}

int32_t ZTlsWriteCertificateVerifyBody(uint16_t scheme, const uint8_t* signature, int32_t length,
                                       uint8_t* out, int32_t room) {
    // The length is bounded before `length + 4` is worked out, so that sum cannot overflow.
    if (!signature || !out || length < 1 || length > 0xFFFF || room < length + 4) return -1;
    ZTlsPut16(out, scheme);
    ZTlsPut16(out + 2, uint32_t(length));
    memcpy(out + 4, signature, size_t(length));
    return length + 4;
}
