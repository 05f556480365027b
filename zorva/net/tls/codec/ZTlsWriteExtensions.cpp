// The extensions a ClientHello may carry beyond its fixed ones: ALPN,
// status_request, psk_key_exchange_modes and pre_shared_key.
#include "ZTlsTypes.h"
#include "ZTlsWire.h"
#include "ZTlsWrite.h"

#include <cstring>

// Sums the list first, because both length fields precede the names. For "h2" and "http/1.1" the
// list is 3 + 9 = 12, the extension length 14 and the result 18.
int32_t ZTlsWriteAlpnExtension(const char* const* names, const int32_t* lengths, int32_t count,
                               uint8_t* out, int32_t room) {
    if (!names || !lengths || !out || count < 1 || count > 256) return -1;
    int32_t list = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!names[i] || lengths[i] < 1 || lengths[i] > 255) return -1;
        list += lengths[i] + 1;
        // Needed besides the per-name limit: 256 names of 255 bytes would make 65536, too much for
        // the 16-bit lengths.
        if (list > 0xFFFC) return -1;
    }
    if (room < list + 6) return -1;
    ZTlsPut16(out, ZTlsType::kAlpn);
    ZTlsPut16(out + 2, uint32_t(list) + 2);
    ZTlsPut16(out + 4, uint32_t(list));
    uint8_t* at = out + 6;
    for (int32_t i = 0; i < count; i++) {
        at[0] = uint8_t(lengths[i]);
        memcpy(at + 1, names[i], size_t(lengths[i]));
        at += 1 + lengths[i];
    }
    return list + 6;
}

// Has no variable part, so the whole extension is copied from a constant.
int32_t ZTlsWriteStatusRequestExtension(uint8_t* out, int32_t room) {
    static const uint8_t kOcspRequest[9] = {0x00, 0x05, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00};
    if (!out || room < 9) return -1;
    memcpy(out, kOcspRequest, sizeof kOcspRequest);
    return 9;
}

// The mode count goes out in one byte, hence the limit of 255. One mode gives an extension length
// of 2 and 6 bytes in all.
int32_t ZTlsWritePskModesExtension(const uint8_t* modes, int32_t count, uint8_t* out,
                                   int32_t room) {
    if (!modes || !out || count < 1 || count > 255 || room < count + 5) return -1;
    ZTlsPut16(out, ZTlsType::kPskKeyExchangeModes);
    ZTlsPut16(out + 2, uint32_t(count) + 1);
    out[4] = uint8_t(count);
    memcpy(out + 5, modes, size_t(count));
    return count + 5;
}

// Writes the identities, then zeroed binders of the final size. A binder is computed over the
// ClientHello up to the binder list, with lengths that already count the binders, so their space
// must be reserved first. TLS 1.3 also requires this extension to be the last one in the
// ClientHello.
int32_t ZTlsWritePreSharedKeyExtension(const uint8_t* const* identities,
                                       const int32_t* identityLengths,
                                       const uint32_t* obfuscatedAges, int32_t count,
                                       int32_t binderLength, uint8_t* out, int32_t room,
                                       int32_t* binderOffset) {
    if (!identities || !identityLengths || !obfuscatedAges || !out || !binderOffset) return -1;
    if (count < 1 || count > 256 || binderLength < 32 || binderLength > 64) return -1;
    int32_t identityList = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!identities[i] || identityLengths[i] < 1 || identityLengths[i] > 0xFFF9) return -1;
        // Six bytes per identity: a 2-byte length and a 4-byte age.
        identityList += identityLengths[i] + 6;
        if (identityList > 0xFFF9) return -1;
    }
    int32_t binderList = count * (binderLength + 1);
    // The 4 is the two list lengths; the 8 adds the extension's own type and length. One 100-byte
    // identity with a 32-byte binder has lists of 106 and 33, an extension length of 143 and a
    // total of 147.
    if (identityList + binderList + 4 > 0xFFFF || room < identityList + binderList + 8) return -1;

    ZTlsPut16(out, ZTlsType::kPreSharedKey);
    ZTlsPut16(out + 2, uint32_t(identityList + binderList + 4));
    ZTlsPut16(out + 4, uint32_t(identityList));
    uint8_t* at = out + 6;
    for (int32_t i = 0; i < count; i++) {
        ZTlsPut16(at, uint32_t(identityLengths[i]));
        memcpy(at + 2, identities[i], size_t(identityLengths[i]));
        at += 2 + identityLengths[i];
        // The 32-bit age goes out as two 16-bit halves, high half first.
        ZTlsPut16(at, obfuscatedAges[i] >> 16);
        ZTlsPut16(at + 2, obfuscatedAges[i] & 0xFFFF);
        at += 4;
    }
    ZTlsPut16(at, uint32_t(binderList));
    at += 2;
    *binderOffset = int32_t(at - out);
    // `*binderOffset` was taken after the binder list's length, so it names the first entry's
    // length byte: 6 + 106 + 2 = 114 in the example above.
    for (int32_t i = 0; i < count; i++) {
        at[0] = uint8_t(binderLength);
        memset(at + 1, 0, size_t(binderLength));
        at += 1 + binderLength;
    }
    return int32_t(at - out);
}
