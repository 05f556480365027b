// The handshake header and the ClientHello body.
#include "ZTlsTypes.h"
#include "ZTlsWire.h"
#include "ZTlsWrite.h"

#include <cstring>

// `length` is that of the body alone, without these four bytes. `out` must have room for them, as
// no room is passed in.
int32_t ZTlsWriteHandshakeHeader(int32_t type, int32_t length, uint8_t* out) {
    if (!out || type < 0 || type > 255 || length < 0 || length > 0xFFFFFF) return -1;
    out[0] = uint8_t(type);
    ZTlsPut24(out + 1, uint32_t(length));
    return 4;
}

namespace {

// The room the body needs, or -1 when an argument is out of range.
int64_t ClientHelloRoom(int32_t suiteCount, const uint8_t* const* shares,
                        const int32_t* shareLengths, int32_t shareCount, int32_t moreGroupCount,
                        int32_t schemeCount, int32_t nameLength, int32_t extraLength) {
    // The counts must be checked before the loop below, which uses shareCount to index the arrays.
    if (suiteCount < 1 || suiteCount > 256 || shareCount < 1 || shareCount > 8 ||
        moreGroupCount < 0 || moreGroupCount > 8 || schemeCount < 1 || schemeCount > 256 ||
        nameLength < 0 || nameLength > 255 || extraLength < 0 || extraLength > 0xFFFF)
        return -1;
    // The fixed part is 2 above the bytes really written, so the result is a bound and not the
    // message length. One suite, one 32-byte share and one scheme without a name need a room of
    // 110 and produce 108 bytes. Each share adds 6: two for its entry in supported_groups and four
    // for its group and length in key_share.
    int64_t room = (nameLength == 0 ? 68 : nameLength + 77) + 6 * int64_t(shareCount) +
                   2 * int64_t(moreGroupCount) + 2 * int64_t(schemeCount) +
                   2 * int64_t(suiteCount) + extraLength;
    for (int32_t i = 0; i < shareCount; i++) {
        if (!shares[i] || shareLengths[i] < 1 || shareLengths[i] > 8192) return -1;
        room += shareLengths[i];
    }
    return room;
}

// Writes no length of its own; the caller puts that in front. A null `values` is fine with a count
// of 0, which is how an absent `moreGroups` passes through. Like the other helpers here it returns
// the next free position and checks no room.
uint8_t* PutList16(uint8_t* at, const uint16_t* values, int32_t count) {
    for (int32_t i = 0; i < count; i++, at += 2)
        ZTlsPut16(at, values[i]);
    return at;
}

uint8_t* PutKeyShare(uint8_t* at, const uint16_t* groups, const uint8_t* const* shares,
                     const int32_t* shareLengths, int32_t shareCount) {
    // Every entry costs four bytes besides its share. Shares of 32 and 65 bytes give a list of 36
    // + 69 = 105, an extension length of 107 and 111 bytes in all.
    uint32_t sharesLength = 0;
    for (int32_t i = 0; i < shareCount; i++)
        sharesLength += uint32_t(shareLengths[i]) + 4;
    ZTlsPut16(at, ZTlsType::kKeyShare);
    ZTlsPut16(at + 2, sharesLength + 2);
    ZTlsPut16(at + 4, sharesLength);
    at += 6;
    for (int32_t i = 0; i < shareCount; i++) {
        // `groups` and `shares` are parallel, so the order must match for each share to go out
        // under its own group.
        ZTlsPut16(at, groups[i]);
        ZTlsPut16(at + 2, uint32_t(shareLengths[i]));
        memcpy(at + 4, shares[i], size_t(shareLengths[i]));
        at += 4 + shareLengths[i];
    }
    return at;
}

// Three nested lengths, each counting what follows it. An 11-byte name has name length 11, list
// length 14, extension length 16 and takes 20 bytes in total. The name is copied as given, without
// a terminating zero.
uint8_t* PutServerName(uint8_t* at, const char* name, int32_t length) {
    ZTlsPut16(at, ZTlsType::kServerName);
    ZTlsPut16(at + 2, uint32_t(length) + 5);
    ZTlsPut16(at + 4, uint32_t(length) + 3);
    at[6] = 0; // host_name
    ZTlsPut16(at + 7, uint32_t(length));
    memcpy(at + 9, name, size_t(length));
    return at + 9 + length;
}

} // namespace

// Checks everything first, then writes straight through with a moving `at`, relying on the room
// bound instead of testing each step. The result is the body alone; its header comes from
// ZTlsWriteHandshakeHeader.
int32_t ZTlsWriteClientHelloBody(const uint8_t clientRandom[32], const uint16_t* suites,
                                 int32_t suiteCount, const uint16_t* groups,
                                 const uint8_t* const* shares, const int32_t* shareLengths,
                                 int32_t shareCount, const uint16_t* schemes, int32_t schemeCount,
                                 uint8_t* out, int32_t room, const char* serverName,
                                 int32_t nameLength, const uint8_t* extra, int32_t extraLength,
                                 const uint16_t* moreGroups, int32_t moreGroupCount) {
    if (!clientRandom || !suites || !groups || !shares || !shareLengths || !schemes || !out)
        return -1;
    // Null is allowed for an optional array whose count is 0. Negative counts get past this test
    // but are refused by ClientHelloRoom.
    if ((nameLength > 0 && !serverName) || (extraLength > 0 && !extra) ||
        (moreGroupCount > 0 && !moreGroups))
        return -1;
    // Must follow the null checks, since it reads the share arrays.
    int64_t needed = ClientHelloRoom(suiteCount, shares, shareLengths, shareCount, moreGroupCount,
                                     schemeCount, nameLength, extraLength);
    if (needed < 0 || room < needed) return -1;

    uint8_t* at = out;
    // TLS 1.3 keeps this field at the 1.2 value; the real version is offered in
    // supported_versions.
    ZTlsPut16(at, ZTlsType::kTls12);
    memcpy(at + 2, clientRandom, 32);
    at[34] = 0; // legacy_session_id: empty
    ZTlsPut16(at + 35, uint32_t(suiteCount) * 2);
    at = PutList16(at + 37, suites, suiteCount);
    at[0] = 1; // one compression method: null
    at[1] = 0;
    // The block's length is known only at the end, so its two bytes are skipped here and filled in
    // last.
    uint8_t* extensionsLength = at + 2;
    uint8_t* extensions = at + 4;
    at = extensions;

    static const uint8_t kVersions[] = {0x00, 0x2B, 0x00, 0x03, 0x02, 0x03, 0x04};
    memcpy(at, kVersions, sizeof kVersions);
    at += sizeof kVersions;
    ZTlsPut16(at, ZTlsType::kSupportedGroups);
    uint32_t groupCount = uint32_t(shareCount + moreGroupCount);
    ZTlsPut16(at + 2, 2 + 2 * groupCount);
    ZTlsPut16(at + 4, 2 * groupCount);
    // The shares' groups lead the list, which is in order of preference, and key_share repeats
    // them in the same order.
    at = PutList16(at + 6, groups, shareCount);
    at = PutList16(at, moreGroups, moreGroupCount);
    ZTlsPut16(at, ZTlsType::kSignatureAlgorithms);
    ZTlsPut16(at + 2, 2 + 2 * uint32_t(schemeCount));
    ZTlsPut16(at + 4, 2 * uint32_t(schemeCount));
    at = PutList16(at + 6, schemes, schemeCount);
    at = PutKeyShare(at, groups, shares, shareLengths, shareCount);
    if (nameLength > 0) at = PutServerName(at, serverName, nameLength);
    // Copied last and unparsed, so a pre_shared_key placed at the end of `extra` ends up as the
    // final extension. The bytes must already be whole extensions.
    if (extraLength > 0) memcpy(at, extra, size_t(extraLength));
    at += extraLength;

    int64_t blockLength = at - extensions;
    // The argument limits alone do not rule this out: eight shares of 8192 bytes already make
    // 65536.
    if (blockLength > 0xFFFF) return -1;
    ZTlsPut16(extensionsLength, uint32_t(blockLength));
    return int32_t(at - out);
}

int32_t ZTlsWriteClientHelloBody2(const uint8_t clientRandom[32], const uint16_t* suites,
                                  int32_t suiteCount, const uint8_t x25519Share[32],
                                  const uint8_t p256Share[65], const uint16_t* schemes,
                                  int32_t schemeCount, uint8_t* out, int32_t room,
                                  const char* serverName, int32_t nameLength, const uint8_t* extra,
                                  int32_t extraLength) {
    // The three arrays are parallel: x25519 with 32 bytes, then secp256r1 with 65. They can live
    // on the stack because the call copies the shares into `out` before returning. A null share is
    // refused by ClientHelloRoom, so it needs no check here.
    const uint16_t groups[2] = {ZTlsType::kX25519, ZTlsType::kSecp256r1};
    const uint8_t* shares[2] = {x25519Share, p256Share};
    const int32_t lengths[2] = {32, 65};
    return ZTlsWriteClientHelloBody(clientRandom, suites, suiteCount, groups, shares, lengths, 2,
                                    schemes, schemeCount, out, room, serverName, nameLength, extra,
                                    extraLength);
}
