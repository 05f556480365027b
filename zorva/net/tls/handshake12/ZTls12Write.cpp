// The handshake messages the TLS 1.2 client writes.
#include "ZTls12.h"

#include "ZTlsWire.h"

#include <cstring>

namespace {

// Serializes the client's handshake messages, each with its type byte and 3-byte length but no
// record header, and maps a suite to its parameters. The writers that take a room return -1 when
// it is too small, otherwise the bytes written. The suites here are offered when the caller names
// none, in order of preference. A suite added to the list also needs a case in SuiteParams, or it
// will be refused there.
constexpr uint16_t kSuites[4] = {0xC02B, 0xC02F, 0xC02C, 0xC030};
// supported_groups (P-256, P-384), ec_point_formats (uncompressed) and
// signature_algorithms with its nine schemes.
constexpr uint8_t kFixedExtensions[] = {0x00, 0x0A, 0x00, 0x06, 0x00, 0x04, 0x00, 0x17, 0x00, 0x18,
                                        0x00, 0x0B, 0x00, 0x02, 0x01, 0x00, 0x00, 0x0D, 0x00, 0x14,
                                        0x00, 0x12, 0x04, 0x03, 0x04, 0x01, 0x05, 0x03, 0x05, 0x01,
                                        0x08, 0x04, 0x08, 0x05, 0x06, 0x03, 0x06, 0x01, 0x08, 0x06};

} // namespace

int32_t ZTls12::WriteClientHello(const uint8_t clientRandom[32], const char* serverName,
                                 int32_t nameLength, uint8_t* out, int32_t room,
                                 const uint16_t* suites, int32_t count) {
    if (!suites) {
        suites = kSuites;
        count = 4;
    }
    // The 94 is 45 fixed bytes up to the extensions, 40 of fixed extensions and 9 around the
    // server name. A 255-byte name with four suites needs 255 + 94 + 8 = 357.
    if (!clientRandom || !out || nameLength < 0 || nameLength > 255 || count < 0 || count > 16 ||
        (nameLength > 0 && !serverName) || room < nameLength + 94 + 2 * count)
        return -1;
    uint8_t* p = out + 4;
    *p++ = 3;
    *p++ = 3;
    memcpy(p, clientRandom, 32);
    p += 32;
    *p++ = 0; // no session id
    ZTlsPut16(p, uint32_t(2 * count));
    p += 2;
    for (int32_t i = 0; i < count; i++, p += 2)
        ZTlsPut16(p, suites[i]);
    *p++ = 1; // null compression only
    *p++ = 0;
    int32_t extensions = int32_t(sizeof kFixedExtensions) + (nameLength > 0 ? nameLength + 9 : 0);
    ZTlsPut16(p, uint32_t(extensions));
    p += 2;
    if (nameLength > 0) {
        // Three nested lengths, each counting what follows it: a 9-byte name gives 14, 12 and 9.
        // With no name the extension is left out entirely.
        ZTlsPut16(p, 0);
        ZTlsPut16(p + 2, uint32_t(nameLength + 5));
        ZTlsPut16(p + 4, uint32_t(nameLength + 3));
        p[6] = 0; // host_name
        ZTlsPut16(p + 7, uint32_t(nameLength));
        memcpy(p + 9, serverName, size_t(nameLength));
        p += nameLength + 9;
    }
    memcpy(p, kFixedExtensions, sizeof kFixedExtensions);
    p += sizeof kFixedExtensions;
    int32_t length = int32_t(p - out);
    out[0] = 1;
    // Filled in last, once the size is known; the 4 header bytes aren't counted.
    ZTlsPut24(out + 1, uint32_t(length - 4));
    return length;
}

// The point has a single length byte, hence the limit of 255. A 65-byte point gives a body length
// of 66 and 70 bytes in total.
int32_t ZTls12::WriteClientKeyExchange(const uint8_t* point, int32_t length, uint8_t* out,
                                       int32_t room) {
    if (!point || !out || length < 1 || length > 255 || room < length + 5) return -1;
    out[0] = 16;
    ZTlsPut24(out + 1, uint32_t(length + 1));
    out[4] = uint8_t(length);
    memcpy(out + 5, point, size_t(length));
    return length + 5;
}

// Has no room argument: out must hold 16 bytes.
int32_t ZTls12::WriteFinished(const uint8_t verifyData[12], uint8_t* out) {
    out[0] = 20;
    ZTlsPut24(out + 1, 12);
    memcpy(out + 4, verifyData, 12);
    return 16;
}

// The outputs are left unset when the suite is refused.
bool ZTls12::SuiteParams(uint16_t suite, int32_t* keyLength, bool* sha384, bool* ecdsa) {
    switch (suite) {
    case 0xC02B:
    case 0xC02F:
        *keyLength = 16;
        *sha384 = false;
        break;
    case 0xC02C:
    case 0xC030:
        *keyLength = 32;
        *sha384 = true;
        break;
    default:
        return false;
    }
    *ecdsa = suite == 0xC02B || suite == 0xC02C;
    return true;
}
