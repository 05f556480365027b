// HMAC on a secret key and message: memcheck fails the run if any branch or
// address depends on them. Lengths stay public.
#include "ZCtGrind.h"
#include "ZHmac.h"

#include <cstdio>

int main() {
    uint8_t key[80], msg[300];
    for (int i = 0; i < 80; ++i)
        key[i] = static_cast<uint8_t>(i * 3 + 1);
    for (int i = 0; i < 300; ++i)
        msg[i] = static_cast<uint8_t>(i * 7 + 5);
    CtSecret(key, sizeof key);
    CtSecret(msg, sizeof msg);

    uint8_t m256[32], m384[48], md5[16], shortMac[32], m512[64];
    ZHmac::Sha256(key, 32, msg, sizeof msg, m256);
    ZHmac::Sha256(key, 80, msg, 20, m256); // a key longer than the block is hashed
    ZHmac::Sha384(key, 48, msg, sizeof msg, m384);
    ZHmac::Md5(key, 16, msg, sizeof msg, md5);

    ZHmacKey k;
    ZHmacKey::Set(&k, ZHashType::Sha1, key, 20);
    ZHmacKey::MacShort(&k, msg, 55, shortMac);
    ZHmac ctx;
    ZHmac::StartWithKey(&ctx, &k);
    ZHmac::Update(&ctx, msg, 130);
    ZHmac::FinalSha1(&ctx, shortMac);

    ZHmac512Key k512;
    ZHmac512Key::Set(&k512, ZHashType::Sha512, key, 64);
    ZHmac512Key::MacShort(&k512, msg, 111, m512);

    CtPublic(m256, sizeof m256);
    CtPublic(m384, sizeof m384);
    CtPublic(md5, sizeof md5);
    CtPublic(shortMac, sizeof shortMac);
    CtPublic(m512, sizeof m512);
    printf("%02x %02x %02x %02x %02x\n", m256[0], m384[0], md5[0], shortMac[0], m512[0]);
    return 0;
}
