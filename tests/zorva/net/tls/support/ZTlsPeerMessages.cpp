/*
 * Writes TLS handshake structures into byte vectors and reads a ClientHello back out of one. The
 * Put functions append big-endian fields, and the message builders nest them: a body is finished
 * first, then wrapped with its type and length. Reading goes the other way, with Reader cutting
 * bounded sub-readers out of the message. Parse walks the fixed fields, then hands each extension
 * to TakeExtension, which fills the matching members. A failed read sticks in the reader's ok
 * flag, so a run of reads can be checked once at its end.
 */
#include "ZTlsPeerMessages.h"

namespace ztest {

void PutU8(TlsBytes* out, uint32_t value) {
    out->push_back(uint8_t(value));
}
void PutU16(TlsBytes* out, uint32_t value) {
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}
void PutU24(TlsBytes* out, uint32_t value) {
    out->push_back(uint8_t(value >> 16));
    PutU16(out, value);
}
void PutBytes(TlsBytes* out, const TlsBytes& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}
// The body must fit its prefix, because the length is cut to that width: 300 bytes behind one byte
// would announce 44. A prefix other than 1, 2 or 3 writes no length at all.
void PutBlock(TlsBytes* out, int prefix, const TlsBytes& bytes) {
    uint32_t n = uint32_t(bytes.size());
    if (prefix == 1) PutU8(out, n);
    if (prefix == 2) PutU16(out, n);
    if (prefix == 3) PutU24(out, n);
    PutBytes(out, bytes);
}
TlsBytes Ascii(const std::string& text) {
    return TlsBytes(text.begin(), text.end());
}

TlsBytes HandshakeMessage(uint8_t type, const TlsBytes& body) {
    TlsBytes out;
    PutU8(&out, type);
    PutBlock(&out, 3, body);
    return out;
}

TlsBytes Extension(uint16_t type, const TlsBytes& body) {
    TlsBytes out;
    PutU16(&out, type);
    PutBlock(&out, 2, body);
    return out;
}

TlsBytes NewSessionTicket(const TlsPeerTicket& ticket) {
    TlsBytes body;
    // PutU16 keeps the low 16 bits, so two calls make a 32-bit field: 7200 is 0x1C20 and goes out
    // as 00 00 1C 20.
    PutU16(&body, ticket.lifetime >> 16);
    PutU16(&body, ticket.lifetime);
    PutU16(&body, ticket.ageAdd >> 16);
    PutU16(&body, ticket.ageAdd);
    PutBlock(&body, 1, ticket.nonce);
    PutBlock(&body, 2, ticket.ticket);
    PutU16(&body, 0); // no extensions
    return HandshakeMessage(4, body);
}

namespace {

// A bounded reader that remembers a failure instead of reading past the end.
struct Reader {
    const uint8_t* at;
    size_t left;
    bool ok = true;

    // Reads big-endian, so 13 01 gives 0x1301. A short read consumes nothing and returns 0, and
    // later reads fail too.
    uint32_t Number(int bytes) {
        uint32_t value = 0;
        if (left < size_t(bytes)) ok = false;
        for (int i = 0; ok && i < bytes; i++, at++, left--)
            value = value << 8 | *at;
        return value;
    }
    TlsBytes Take(size_t n) {
        if (n > left) ok = false;
        if (!ok) return {};
        TlsBytes out(at, at + n);
        at += n;
        left -= n;
        return out;
    }
    TlsBytes Rest() { return Take(left); }
    // The parent moves past the whole block at once, so whatever the inner reader leaves unread is
    // skipped. A failure here marks both readers, but a later failure inside the block stays in
    // the inner one, which is why callers test the list's own ok.
    Reader Block(int prefix) {
        uint32_t n = Number(prefix);
        if (n > left) ok = false;
        Reader inner{at, ok ? n : 0};
        inner.ok = ok;
        if (ok) at += n, left -= n;
        return inner;
    }
};

std::vector<uint16_t> List16(Reader r) {
    std::vector<uint16_t> out;
    while (r.ok && r.left >= 2)
        out.push_back(uint16_t(r.Number(2)));
    return out;
}

bool TakeExtension(TlsClientHello* h, uint16_t type, Reader body, size_t bodyOffset) {
    const uint8_t* start = body.at;
    switch (type) {
    case 0: { // server_name: one host_name
        Reader list = body.Block(2);
        list.Number(1);
        TlsBytes name = list.Block(2).Rest();
        h->serverName.assign(name.begin(), name.end());
        return list.ok;
    }
    case 5:
        h->statusRequest = true;
        return true;
    case 10:
        h->groups = List16(body.Block(2));
        return body.ok;
    case 13:
        h->schemes = List16(body.Block(2));
        return body.ok;
    case 16: {
        Reader list = body.Block(2);
        while (list.ok && list.left > 0) {
            TlsBytes name = list.Block(1).Rest();
            h->alpn.emplace_back(name.begin(), name.end());
        }
        return list.ok;
    }
    case 41: { // pre_shared_key: identities, then the binders
        Reader identities = body.Block(2);
        while (identities.ok && identities.left > 0) {
            h->pskIdentities.push_back(identities.Block(2).Rest());
            identities.Number(4);
        }
        // Taken before the binders' length field is read, so the offset points at that field. With
        // the extension body at 200 and 42 bytes of identities including their length, it is 242.
        h->pskBindersAt = bodyOffset + size_t(body.at - start);
        Reader binders = body.Block(2);
        while (binders.ok && binders.left > 0)
            h->pskBinders.push_back(binders.Block(1).Rest());
        return identities.ok && binders.ok;
    }
    case 44:
        h->cookie = body.Block(2).Rest();
        return body.ok && !h->cookie.empty();
    case 43: {
        Reader list = body.Block(1);
        while (list.ok && list.left >= 2)
            h->versions.push_back(uint16_t(list.Number(2)));
        return list.ok;
    }
    case 51: {
        Reader list = body.Block(2);
        while (list.ok && list.left > 0) {
            TlsClientShare share;
            share.group = uint16_t(list.Number(2));
            share.key = list.Block(2).Rest();
            h->shares.push_back(share);
        }
        return list.ok;
    }
    default:
        return true;
    }
}

} // namespace

bool TlsClientHello::Parse(const TlsBytes& wholeMessage) {
    *this = TlsClientHello();
    // The reader must run over the member copy, since extension offsets are measured from
    // message.data().
    message = wholeMessage;
    Reader r{message.data(), message.size()};
    if (r.Number(1) != 1) return false;
    Reader body = r.Block(3);
    // The buffer must hold exactly one handshake message, with nothing after it.
    if (!r.ok || r.left != 0) return false;
    body.Number(2);
    random = body.Take(32);
    sessionId = body.Block(1).Rest();
    suites = List16(body.Block(2));
    body.Block(1); // compression methods
    Reader extensions = body.Block(2);
    while (extensions.ok && extensions.left > 0) {
        uint16_t type = uint16_t(extensions.Number(2));
        Reader ext = extensions.Block(2);
        size_t offset = size_t(ext.at - message.data());
        if (!extensions.ok || !TakeExtension(this, type, ext, offset)) return false;
        extensionOrder.push_back(type);
    }
    return body.ok && extensions.ok && random.size() == 32;
}

// The first share of the group wins. The pointer leads into shares and is invalid after another
// Parse.
const TlsClientShare* TlsClientHello::Share(uint16_t group) const {
    for (const TlsClientShare& share : shares)
        if (share.group == group) return &share;
    return nullptr;
}

} // namespace ztest
