/*
 * Checks a chain's size and has it split into certificates, leaving count and bytes at 0 unless
 * the split succeeds.
 */
#include "ZTlsClientChain.h"

#include "ZX509.h"

bool ZTlsClientChain::Split(const ZBytes& chain, ZTlsClientChain* out) {
    out->count = 0;
    out->bytes = 0;
    if (chain.Size() <= 0 || chain.Size() > kMaxBytes) return false;
    int32_t count =
        ZX509::SplitDerList(chain.Data(), chain.Size(), out->certs, out->lengths, kMaxCertificates);
    if (count <= 0) return false;
    out->count = count;
    out->bytes = chain.Size();
    return true;
}
