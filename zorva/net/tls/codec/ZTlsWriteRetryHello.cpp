// The second ClientHello: the first one rewritten as a HelloRetryRequest
// allows (RFC 8446 section 4.1.2), so nothing else can differ.
#include "ZTlsTypes.h"
#include "ZTlsWire.h"
#include "ZTlsWrite.h"

#include <cstring>

namespace {

// The extension block of a ClientHello body and what comes before it.
bool SplitHello(const uint8_t* body, int32_t length, int32_t* fixedLength, ZTlsCursor* extensions) {
    // The 34 bytes are the protocol version (2) and the random (32). The three blocks after them
    // are the session id, the cipher suites and the compression methods.
    ZTlsCursor at{body, length}, skipped;
    if (!at.Skip(34) || !at.Block(1, &skipped) || !at.Block(2, &skipped) || !at.Block(1, &skipped))
        return false;
    *fixedLength = length - at.left;
    // Bytes behind the extension block fail the split. fixedLength was taken before this read, so
    // it leaves out the block's own 2-byte length.
    return at.Block(2, extensions) && at.left == 0;
}

// Bytes and U16 write unchecked, so a Room call covering them must come first.
struct Writer {
    uint8_t* at;
    uint8_t* end;

    bool Room(int64_t count) const { return count >= 0 && count <= end - at; }
    void Bytes(const uint8_t* data, int32_t count) {
        if (count > 0) memcpy(at, data, size_t(count));
        at += count;
    }
    void U16(uint32_t value) {
        ZTlsPut16(at, value);
        at += 2;
    }
};

} // namespace

int32_t ZTlsWriteRetryClientHello(const uint8_t* first, int32_t firstLength, uint16_t group,
                                  const uint8_t* share, int32_t shareLength, const uint8_t* cookie,
                                  int32_t cookieLength, bool keepPsk, uint8_t* out, int32_t room,
                                  int32_t* binderListAt) {
    // A cookie stops at 0xFFFD bytes because its extension body adds a 2-byte inner length, which
    // just reaches 0xFFFF.
    if (!first || firstLength < 4 || first[0] != ZTlsType::kClientHello || !out || !binderListAt ||
        int64_t(ZTlsGet24(first + 1)) + 4 != firstLength || (group != 0 && !share) ||
        shareLength < 0 || shareLength > 8192 ||
        (cookie && (cookieLength < 1 || cookieLength > 0xFFFD)))
        return -1;
    *binderListAt = -1;
    int32_t fixedLength = 0;
    ZTlsCursor extensions;
    if (!SplitHello(first + 4, firstLength - 4, &fixedLength, &extensions)) return -1;
    Writer w{out, out + room};
    // The 6 are the 4-byte handshake header and the extension block's 2-byte length.
    if (!w.Room(int64_t(fixedLength) + 6)) return -1;
    w.Bytes(first, 4 + fixedLength);
    uint8_t* blockLength = w.at;
    // Left open here and filled in once the final size of the block is known.
    w.at += 2;
    ZTlsCursor psk{nullptr, 0};
    bool hasPsk = false, replaced = false;
    while (extensions.left > 0) {
        uint32_t type = 0;
        ZTlsCursor body;
        if (!extensions.U16(&type) || !extensions.Block(2, &body)) return -1;
        if (type == ZTlsType::kPreSharedKey) {
            // It must stay the last extension.
            if (extensions.left != 0) return -1;
            // Held back rather than copied, so that a cookie can still go in ahead of it.
            psk = body;
            hasPsk = true;
            continue;
        }
        bool replace = type == ZTlsType::kKeyShare && group != 0;
        replaced = replaced || replace;
        // The 6 are the list length, the group and the key length, 2 bytes each. A 32-byte share
        // gives an extension length of 38, a list length of 36 and a key length of 32.
        int32_t length = replace ? 6 + shareLength : body.left;
        if (!w.Room(int64_t(length) + 4)) return -1;
        w.U16(type);
        w.U16(uint32_t(length));
        if (!replace) {
            w.Bytes(body.at, body.left);
            continue;
        }
        w.U16(4 + uint32_t(shareLength));
        w.U16(group);
        w.U16(uint32_t(shareLength));
        w.Bytes(share, shareLength);
    }
    if (cookie) {
        if (!w.Room(int64_t(cookieLength) + 6)) return -1;
        w.U16(ZTlsType::kCookie);
        w.U16(uint32_t(cookieLength) + 2);
        w.U16(uint32_t(cookieLength));
        w.Bytes(cookie, cookieLength);
    }
    if (hasPsk && keepPsk) {
        // Reading the identities from a copy leaves psk whole for the write below, and the bytes
        // consumed give the offset. With 40 bytes of identities in a 77-byte body, 35 are left, so
        // the binder list starts 42 bytes into the body. The old binders are copied unchanged.
        ZTlsCursor identities = psk;
        ZTlsCursor list;
        if (!identities.Block(2, &list) || !w.Room(int64_t(psk.left) + 4)) return -1;
        w.U16(ZTlsType::kPreSharedKey);
        w.U16(uint32_t(psk.left));
        // The binder list's length follows the identities.
        *binderListAt = int32_t(w.at - out) + (psk.left - identities.left);
        w.Bytes(psk.at, psk.left);
    }
    int64_t block = w.at - blockLength - 2;
    int64_t message = w.at - out - 4;
    // A group was asked for but the first hello had no key_share to replace: that fails too.
    if (block > 0xFFFF || message > 0xFFFFFF || (group != 0 && !replaced)) {
        *binderListAt = -1;
        return -1;
    }
    ZTlsPut16(blockLength, uint32_t(block));
    ZTlsPut24(out + 1, uint32_t(message));
    return int32_t(w.at - out);
}
