// The HelloRetryRequest: a ServerHello asking for a second ClientHello.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Sits where a ServerHello has its random, and is all that tells a retry from an ordinary
// ServerHello, as both share one message type.
const uint8_t kHelloRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

// Also records which extensions were seen, so that a repeated one can be refused.
struct RetryFields {
    bool version = false, keyShare = false;
    uint16_t group = 0;
    const uint8_t* cookie = nullptr;
    int32_t cookieLength = 0;
};

// One extension; false for a repeated, malformed or unexpected one.
bool TakeRetryExtension(uint32_t type, ZTlsCursor body, RetryFields* f) {
    switch (type) {
    case ZTlsType::kSupportedVersions:
        if (f->version || body.left != 2 || ZTlsGet16(body.at) != ZTlsType::kTls13) return false;
        f->version = true;
        return true;
    case ZTlsType::kKeyShare:
        // A retry's key_share holds only the chosen group, with no key. Refusing group 0 lets a 0
        // from ZTlsParseHelloRetryRequest mean that no key_share came.
        if (f->keyShare || body.left != 2 || ZTlsGet16(body.at) == 0) return false;
        f->keyShare = true;
        f->group = uint16_t(ZTlsGet16(body.at));
        return true;
    case ZTlsType::kCookie: {
        ZTlsCursor cookie;
        // A non-null cookie doubles as the "seen" mark. The inner block must fill the extension,
        // so an 8-byte cookie needs a 10-byte body.
        if (f->cookie || !body.Block(2, &cookie) || body.left != 0 || cookie.left == 0)
            return false;
        f->cookie = cookie.at;
        f->cookieLength = cookie.left;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool ZTlsIsHelloRetryRequest(const uint8_t* body, int32_t length) {
    return body && length >= 34 && memcmp(body + 2, kHelloRetryRandom, 32) == 0;
}

// Sets its outputs only after every check has passed. `*cookie` points into `body`, and is null
// with length 0 when the retry carried none.
bool ZTlsParseHelloRetryRequest(const uint8_t* body, int32_t length, uint16_t* suite,
                                uint16_t* group, const uint8_t** cookie, int32_t* cookieLength) {
    if (!suite || !group || !cookie || !cookieLength || !ZTlsIsHelloRetryRequest(body, length))
        return false;
    // Starts after the version and the random, which ZTlsIsHelloRetryRequest has shown to be
    // present.
    ZTlsCursor at{body + 34, length - 34};
    uint32_t sessionId = 0, chosen = 0, compression = 0;
    ZTlsCursor extensions;
    // The session id must be empty because ZTlsWriteClientHelloBody sends an empty one, and a
    // server echoes it.
    if (!at.U8(&sessionId) || sessionId != 0 || !at.U16(&chosen) || !at.U8(&compression) ||
        compression != 0 || !at.Block(2, &extensions) || at.left != 0)
        return false;
    RetryFields f;
    while (extensions.left > 0) {
        uint32_t type = 0;
        ZTlsCursor extension;
        if (!extensions.U16(&type) || !extensions.Block(2, &extension) ||
            !TakeRetryExtension(type, extension, &f))
            return false;
    }
    // A retry that would change nothing in the second ClientHello is refused.
    if (!f.version || (!f.keyShare && !f.cookie)) return false;
    *suite = uint16_t(chosen);
    *group = f.group;
    *cookie = f.cookie;
    *cookieLength = f.cookieLength;
    return true;
}
