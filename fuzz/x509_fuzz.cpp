// DER, X.509 and PEM readers on hostile input. The input is taken as a
// concatenated certificate list (as sent by a server), as one certificate,
// and as PEM text; every locator and check runs on it (name constraints
// included), and the list goes through path building with its own
// certificates as anchors, which keep their name constraints.
#include "ZDer.h"
#include "ZPem.h"
#include "ZSystemChain.h"
#include "ZTrustStore.h"
#include "ZX509.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Certificate(const uint8_t* c, int32_t n) {
    const uint8_t *p, *q;
    int32_t a, b;
    uint8_t tag;
    char t1[24], t2[24], t3[14];
    for (int32_t i = 0; i < 10; i++)
        ZX509::GetTbsField(c, n, i, &p, &a, &tag);
    ZX509::GetSerial(c, n, &p, &a);
    ZX509::GetPublicKeyBits(c, n, &p, &a);
    bool g1, g2;
    if (ZX509::GetValidity(c, n, t1, 24, &a, t2, 24, &b, &g1, &g2)) {
        ZX509::NormalizeTime(t1, a, g1, t3);
        ZX509::NormalizeTime(t2, b, g2, t3);
    }
    ZX509::IsValidAt(c, n, "20260101000000");
    ZX509::GetSignature(c, n, &p, &a, &q, &b);
    ZX509::HasUnknownCriticalExtension(c, n);
    ZX509::HasKeyUsage(c, n, 0x80, true);
    static const uint8_t kOcsp[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09};
    ZX509::HasExtKeyUsage(c, n, kOcsp, sizeof kOcsp);
    ZX509::CheckLeaf(c, n, 1);
    ZX509::CheckCa(c, n, 0, 1);
    ZX509::GetSubjectAltName(c, n, &p, &a);
    ZX509::MatchesHost(c, n, "a.example.test", 14);
    ZX509::MatchesHost(c, n, "10.0.0.1", 8);
    ZX509::MatchesHost(c, n, "[::1]", 5);
    const uint8_t* value;
    int32_t valueLength;
    bool critical;
    if (ZX509::FindNameConstraints(c, n, &value, &valueLength, &critical) == 1)
        ZX509::SatisfiesNameConstraints(value, valueLength, critical, c, n);
    ZCertKey key;
    memset(&key, 0, sizeof key);
    if (ZX509::ReadPublicKey(c, n, &key)) ZX509::VerifySignedBy(c, n, &key);
    uint8_t ed[32] = {};
    ZX509::VerifySignedByEd25519(c, n, ed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    int32_t n = static_cast<int32_t>(size);
    Certificate(data, n);

    const uint8_t* certs[16];
    int32_t lengths[16];
    int32_t count = ZX509::SplitDerList(data, n, certs, lengths, 16);
    if (count > 0) {
        ZTrustStore store;
        for (int32_t i = 0; i < count; i++) {
            Certificate(certs[i], lengths[i]);
            ZTrustStore::AddCertificate(&store, certs[i], lengths[i]);
        }
        // Each certificate's constraints over the others, as on a path.
        ZX509::PathNameConstraintsHold(certs, lengths, count, nullptr, 0, false);
        const uint8_t* value;
        int32_t valueLength;
        bool critical;
        if (ZTrustStore::AnchorConstraints(&store, 0, &value, &valueLength, &critical))
            ZX509::PathNameConstraintsHold(certs, lengths, count, value, valueLength, critical);
        ZVerifyChainWithStore(&store, certs, lengths, count, "a.example.test", 14,
                              "20260101000000");
        ZTrustStore::VerifyChain(&store, certs, lengths, count, "a.example.test", 14,
                                 "20260101000000");
        ZBytes ordered;
        ZX509::OrderClientChain(data, n, count > 0 ? &store.anchors[0] : nullptr, &ordered);
    }

    const char* text = reinterpret_cast<const char*>(data);
    uint8_t out[4096];
    ZPem::Decode(text, n, nullptr, out, sizeof out);
    ZTrustStore pemStore;
    ZTrustStore::AddPem(&pemStore, text, n);
    uint8_t ip[16];
    int32_t ipLength;
    ZX509::ParseIpLiteral(text, n < 64 ? n : 64, ip, &ipLength);
    uint8_t tag;
    int32_t length;
    ZDer::ReadHeader(data, n, &tag, &length);
    return 0;
}
