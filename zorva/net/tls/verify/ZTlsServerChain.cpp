/*
 * Reads a Certificate message in two passes: the first counts the entries, Reserve then allocates
 * arrays of that size, and the second fills them through Add. The arrays hold pointers into the
 * caller's body, not copies, so the body must outlive the chain.
 */
#include "ZTlsServerChain.h"

#include "ZAlloc.h"
#include "ZTlsRead.h"
#include "ZTlsWire.h"

namespace {

bool CountOne(const uint8_t*, int32_t, void* user, int32_t) {
    ++*static_cast<int32_t*>(user);
    return true;
}

// The TLS 1.2 list: per entry a 24-bit length and a non-empty certificate,
// the list exactly filling the body. Calls add(cert, length) until it says
// stop; false when malformed or empty.
template <typename Add>
bool EachListed12(const uint8_t* body, int32_t length, Add add) {
    ZTlsCursor c{body, length}, list;
    // The smallest body is 7 bytes: two 3-byte lengths and one certificate byte.
    if (!body || length < 7 || !c.Block(3, &list) || c.left != 0) return false;
    while (list.left > 0) {
        ZTlsCursor cert;
        if (!list.Block(3, &cert) || cert.left < 1) return false;
        if (!add(cert.at, cert.left)) return true;
    }
    return true;
}

} // namespace

ZTlsServerChain::~ZTlsServerChain() {
    ZFree(m_certs);
    ZFree(m_lengths);
}

bool ZTlsServerChain::Reserve(int32_t count, int32_t listBytes) {
    m_overlong = listBytes > kMaxListBytes;
    if (m_overlong) count = 1;
    // An object reads one message only: once m_certs is set, another read fails here.
    if (count < 1 || m_certs) return false;
    m_certs = static_cast<const uint8_t**>(ZMalloc(uint64_t(count) * sizeof *m_certs));
    m_lengths = static_cast<int32_t*>(ZMalloc(uint64_t(count) * sizeof *m_lengths));
    m_capacity = m_certs && m_lengths ? count : 0;
    return m_capacity > 0;
}

bool ZTlsServerChain::Add(const uint8_t* cert, int32_t length, void* self, int32_t) {
    auto* chain = static_cast<ZTlsServerChain*>(self);
    // An overlong list has a capacity of 1, so the second certificate ends the pass and the leaf
    // stays.
    if (chain->m_count == chain->m_capacity) return false;
    chain->m_certs[chain->m_count] = cert;
    chain->m_lengths[chain->m_count++] = length;
    return true;
}

bool ZTlsServerChain::Read13(const uint8_t* body, int32_t length) {
    int32_t count = 0;
    if (!ZTlsForEachCertificate(body, length, CountOne, &count) || !Reserve(count, length))
        return false;
    // The result is not examined, since the counting pass has succeeded and Add may stop this one
    // early.
    ZTlsForEachCertificate(body, length, Add, this);
    return true;
}

bool ZTlsServerChain::Read12(const uint8_t* body, int32_t length) {
    int32_t count = 0;
    // This callback never stops the walk, so the framing of the whole list is checked before
    // anything is stored.
    if (!EachListed12(body, length, [&](const uint8_t*, int32_t) { return ++count > 0; }) ||
        !Reserve(count, length))
        return false;
    EachListed12(body, length,
                 [&](const uint8_t* cert, int32_t n) { return Add(cert, n, this, 0); });
    return true;
}
