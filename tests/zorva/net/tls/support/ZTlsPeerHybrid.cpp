// The server half of X25519MLKEM768: ML-KEM-768 encapsulation built on the
// library's K-PKE, as FIPS 203 defines it, (K, r) = G(m || H(ek)).
#include "ZTlsPeerSession.h"

#include "ZMlKemPke.h"
#include "ZSha3.h"
#include "ZSysRandom.h"
#include "ZX25519.h"

#include <cstring>

namespace ztest {

bool TlsHybridEncapsulate(const TlsBytes& clientShare, const uint8_t x25519Private[32],
                          const uint8_t m[32], TlsBytes* serverShare, uint8_t secret[64]) {
    if (clientShare.size() != 1216 || !ZMlKem768::CheckEncapsKey(clientShare.data())) return false;
    uint8_t mh[64], kr[64];
    memcpy(mh, m, 32);
    ZSha3::Sha256(clientShare.data(), 1184, mh + 32);
    ZSha3::Sha512(mh, sizeof mh, kr);
    serverShare->assign(1120, 0);
    ZMlKem768::PkeEncrypt(clientShare.data(), m, kr + 32, serverShare->data());
    ZX25519::PublicKey(x25519Private, serverShare->data() + 1088);
    memcpy(secret, kr, 32);
    return ZX25519::SharedSecret(x25519Private, clientShare.data() + 1184, secret + 32);
}

} // namespace ztest
