// The digest a session ticket is bound to: everything that decides whether
// a server is trusted, so that resuming never skips a check the original
// handshake did not make.
#include "ZSha256.h"
#include "ZTlsConnection.h"

#include <cstring>

namespace {

void HashBlock(ZSha256* ctx, const void* data, int32_t length) {
    uint8_t prefix[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                         uint8_t(length)};
    ZSha256::Update(ctx, prefix, 4);
    ZSha256::Update(ctx, data, length);
}

// Only the fields of the key's own type, never padding.
void HashAnchor(ZSha256* ctx, const ZCertKey& key) {
    HashBlock(ctx, &key.keyType, int32_t(sizeof key.keyType));
    switch (key.keyType) {
    case ZCertKey::kP256:
        HashBlock(ctx, key.p256, 64);
        break;
    case ZCertKey::kP384:
        HashBlock(ctx, key.p384, 96);
        break;
    case ZCertKey::kP521:
        HashBlock(ctx, key.p521, 132);
        break;
    case ZCertKey::kEd25519:
        HashBlock(ctx, key.ed25519, 32);
        break;
    case ZCertKey::kRsa:
        HashBlock(ctx, key.rsaModulus, key.rsaModulusLength);
        HashBlock(ctx, key.rsaExponent, key.rsaExponentLength);
        break;
    default:
        break;
    }
    HashBlock(ctx, key.hasSubjectHash ? key.subjectHash : nullptr, key.hasSubjectHash ? 32 : 0);
}

} // namespace

void ZTlsConnection::ComputeTicketBinding(const char* serverName) {
    ZSha256 ctx;
    ZSha256::Init(&ctx);
    uint8_t flags[2] = {m_insecure, m_useSystemTrustStore};
    HashBlock(&ctx, flags, 2);
    HashBlock(&ctx, m_pinnedKeys.CStr(), m_pinnedKeys.Length());
    HashBlock(&ctx, m_ed25519Roots.Data(), 32 * m_rootKeyCount);
    for (int32_t i = 0; i < m_trustStore.count; i++)
        HashAnchor(&ctx, m_trustStore.anchors[i]);
    HashBlock(&ctx, serverName, serverName ? int32_t(strlen(serverName)) : 0);
    ZSha256::Final(&ctx);
    memcpy(m_ticketBinding, ctx.state, sizeof m_ticketBinding);
}
