// Readers of the server's TLS 1.2 handshake message bodies.
#include "ZTls12.h"

#include "ZTlsWire.h"

// Cuts four server messages into fields with a bounds-checked cursor, failing at the first field
// that doesn't fit. Results are pointers into the caller's body, not copies, so the body must
// outlive them. Outputs count only when the reader returns true. Whether the suite, group or
// scheme suits the connection beyond these format checks is left to the caller.
bool ZTls12::ParseServerHello(const uint8_t* body, int32_t length, ZTls12ServerHello* out) {
    if (!body || length < 0 || !out) return false;
    ZTlsCursor c{body, length};
    const uint8_t* version;
    ZTlsCursor sessionId;
    uint32_t suite = 0, compression = 0;
    if (!c.Take(2, &version) || version[0] != 3 || version[1] != 3 || !c.Take(32, &out->random) ||
        !c.Block(1, &sessionId) || !c.U16(&suite) || !c.U8(&compression) || compression != 0)
        return false;
    out->suite = uint16_t(suite);
    return true; // extensions are not read
}

// Only the first entry of the list is cut out, and an empty one is refused; the entries after it
// are not looked at here.
bool ZTls12::ParseCertificateLeaf(const uint8_t* body, int32_t length, const uint8_t** leaf,
                                  int32_t* leafLength) {
    if (!body || length < 0 || !leaf || !leafLength) return false;
    ZTlsCursor c{body, length}, list, first;
    if (!c.Block(3, &list) || !list.Block(3, &first) || first.left <= 0) return false;
    *leaf = first.at;
    *leafLength = first.left;
    return true;
}

bool ZTls12::ParseServerKeyExchange(const uint8_t* body, int32_t length, ZTls12KeyExchange* out) {
    if (!body || length < 0 || !out) return false;
    ZTlsCursor c{body, length}, point, signature;
    uint32_t curveType = 0, group = 0, scheme = 0;
    if (!c.U8(&curveType) || curveType != 3 || !c.U16(&group) || !c.Block(1, &point)) return false;
    // An uncompressed point is a 4 byte and two coordinates: 1 + 2 * 32 = 65 for P-256, 1 + 2 * 48
    // = 97 for P-384. Zero marks a group that is refused.
    int32_t wanted = group == 0x0017 ? 65 : group == 0x0018 ? 97 : 0;
    if (wanted == 0 || point.left != wanted || point.at[0] != 4) return false;
    out->group = uint16_t(group);
    out->point = point.at;
    out->pointLength = point.left;
    out->params = body;
    // Must be measured before the scheme is read, because the signature covers just the bytes up
    // to the end of the point: 1 + 2 + 1 + 65 = 69 for P-256.
    out->paramsLength = int32_t(c.at - body);
    if (!c.U16(&scheme) || !c.Block(2, &signature) || signature.left < 1 ||
        signature.left > kMaxSignature || c.left != 0)
        return false;
    out->scheme = uint16_t(scheme);
    out->signature = signature.at;
    out->signatureLength = signature.left;
    return true;
}

bool ZTls12::ParseCertificateRequest(const uint8_t* body, int32_t length,
                                     ZTls12CertificateRequest* out) {
    if (!body || length < 0 || !out) return false;
    ZTlsCursor c{body, length}, types, schemes, authorities;
    if (!c.Block(1, &types) || types.left < 1 || !c.Block(2, &schemes) || schemes.left < 2 ||
        schemes.left % 2 != 0 || !c.Block(2, &authorities) || c.left != 0)
        return false;
    // The names are walked only to check their framing; none is handed to the caller.
    while (authorities.left > 0) {
        ZTlsCursor name;
        if (!authorities.Block(2, &name) || name.left < 1) return false;
    }
    out->types = types.at;
    out->typeCount = types.left;
    out->schemes = schemes.at;
    out->schemeCount = schemes.left / 2;
    return true;
}
