// Readers of the handshake header, extension blocks, the ServerHello and
// the ALPN extension.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

// Needs just the four header bytes. The message length is reported as sent, not compared with
// `length`, so the caller must check that the body has arrived.
bool ZTlsReadHandshakeHeader(const uint8_t* data, int32_t length, uint8_t* type,
                             int32_t* messageLength) {
    if (!data || length <= 3 || !type || !messageLength) return false;
    *type = data[0];
    *messageLength = int32_t(ZTlsGet24(data + 1));
    return true;
}

// Returns the first extension of the given type as a pointer into `block`. False covers both an
// absent and a malformed extension, and leaves the outputs untouched.
bool ZTlsFindExtension(const uint8_t* block, int32_t length, uint16_t type, const uint8_t** data,
                       int32_t* dataLength) {
    if (!block || length < 0 || !data || !dataLength) return false;
    ZTlsCursor at{block, length};
    // An extension takes at least four bytes, two of type and two of length, so a shorter tail
    // ends the search.
    while (at.left >= 4) {
        uint32_t found = 0;
        ZTlsCursor body;
        if (!at.U16(&found) || !at.Block(2, &body)) return false;
        if (found == type) {
            *data = body.at;
            *dataLength = body.left;
            return true;
        }
    }
    return false;
}

namespace {

// The ServerHello's extension block, after the fixed fields.
bool ServerHelloExtensions(const uint8_t* body, int32_t length, ZTlsCursor* extensions) {
    // Byte 34, the session id length, must exist before it is read.
    if (!body || length <= 34) return false;
    int32_t sessionIdLength = body[34];
    // The fixed fields take 2 + 32 + 1 + 2 + 1 = 38 bytes besides the session id, and the block's
    // length takes two more. With a 32-byte session id the block length sits at offset 70 and the
    // body needs at least 72 bytes.
    if (sessionIdLength > 32 || length < 40 + sessionIdLength) return false;
    ZTlsCursor at{body + 38 + sessionIdLength, length - 38 - sessionIdLength};
    return at.Block(2, extensions);
}

// Collects values while the extensions are walked. The zero defaults mean "not seen", which the
// final check in ZTlsParseServerHello relies on.
struct HelloFields {
    uint16_t version = 0;
    uint16_t group = 0;
    int32_t keyLength = 0;
};

// One ServerHello extension; false for a malformed one we read.
bool TakeHelloExtension(uint32_t type, ZTlsCursor body, uint8_t* key, int32_t keyCapacity,
                        HelloFields* fields) {
    // Types other than the two handled here are accepted and ignored.
    if (type == ZTlsType::kSupportedVersions) {
        if (body.left != 2) return false;
        fields->version = uint16_t(ZTlsGet16(body.at));
    } else if (type == ZTlsType::kKeyShare) {
        if (body.left < 4) return false;
        uint32_t keyLength = ZTlsGet16(body.at + 2);
        // The key must fill the extension exactly: a 32-byte key needs a 36-byte body, with two
        // bytes of group and two of length. The capacity check has to come before the copy into
        // the caller's buffer.
        if (int64_t(keyLength) + 4 != body.left || int32_t(keyLength) > keyCapacity) return false;
        fields->group = uint16_t(ZTlsGet16(body.at));
        if (keyLength > 0) memcpy(key, body.at + 4, keyLength);
        fields->keyLength = int32_t(keyLength);
    }
    return true;
}

// The number of names in a protocol list, 0 when one is empty or overruns.
int32_t CountNames(ZTlsCursor list) {
    int32_t names = 0;
    while (list.left > 0) {
        ZTlsCursor name;
        // One bad name makes the whole count 0, so a partial count is never reported.
        if (!list.Block(1, &name) || name.left == 0) return 0;
        names++;
    }
    return names;
}

} // namespace

bool ZTlsFindServerHelloExtension(const uint8_t* body, int32_t length, uint16_t type,
                                  const uint8_t** data, int32_t* dataLength) {
    ZTlsCursor extensions;
    if (!ServerHelloExtensions(body, length, &extensions)) return false;
    return ZTlsFindExtension(extensions.at, extensions.left, type, data, dataLength);
}

// Checks the fixed fields, then gathers version and key share from the extensions. `serverRandom`
// and `key` may already be overwritten when it returns false; the other outputs are set only on
// success. A HelloRetryRequest's 2-byte key_share fails here, so test with ZTlsIsHelloRetryRequest
// first.
bool ZTlsParseServerHello(const uint8_t* body, int32_t length, uint8_t serverRandom[32],
                          uint16_t* suite, uint16_t* group, uint8_t* key, int32_t keyCapacity,
                          int32_t* keyLength, uint16_t* selectedVersion) {
    if (!body || length < 38 || !serverRandom || !suite || !group || !key || keyCapacity < 0 ||
        !keyLength || !selectedVersion)
        return false;
    memcpy(serverRandom, body + 2, 32);
    int32_t sessionIdLength = body[34];
    if (sessionIdLength > 32 || length < 38 + sessionIdLength) return false;
    // Points past the session id at the suite (two bytes) and the compression method (one byte).
    const uint8_t* fixed = body + 35 + sessionIdLength;
    if (fixed[2] != 0) return false; // legacy_compression_method
    ZTlsCursor extensions;
    if (!ServerHelloExtensions(body, length, &extensions)) return false;

    HelloFields fields;
    while (extensions.left > 0) {
        uint32_t type = 0;
        ZTlsCursor extension;
        if (!extensions.U16(&type) || !extensions.Block(2, &extension)) return false;
        if (!TakeHelloExtension(type, extension, key, keyCapacity, &fields)) return false;
    }
    // The extension must select 1.3, since the version field at the start of the body is not
    // looked at. A key of length 0 counts as no key share.
    if (fields.version != ZTlsType::kTls13 || fields.keyLength == 0) return false;
    *suite = uint16_t(ZTlsGet16(fixed));
    *group = fields.group;
    *keyLength = fields.keyLength;
    *selectedVersion = fields.version;
    return true;
}

// Gives the first name, pointing into `data`, and optionally how many there are. For 00 03 02 68
// 32 the name is the two bytes "h2" and the count 1. A bad later name still returns true but with
// count 0, so a caller that wants exactly one name must check for 1.
bool ZTlsParseAlpnExtension(const uint8_t* data, int32_t length, const uint8_t** name,
                            int32_t* nameLength, int32_t* count) {
    if (count) *count = 0;
    if (!data || length <= 2 || !name || !nameLength) return false;
    if (int32_t(ZTlsGet16(data)) + 2 != length) return false;
    int32_t first = data[2];
    if (first == 0 || 3 + first > length) return false;
    *name = data + 3;
    *nameLength = first;
    // The list is walked again from its first length byte, so the count includes the name already
    // returned.
    if (count) *count = CountNames(ZTlsCursor{data + 2, length - 2});
    return true;
}
