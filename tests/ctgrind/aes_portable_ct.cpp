// Runs the portable AES backend on a secret key and secret data; memcheck
// fails the run if any branch or address depends on them.
#include "ZAes.h"
#include "ZCpu.h"
#include "ZCtGrind.h"

#include <cstdint>
#include <cstdio>

int main() {
    ZCpu::SetTestMask(ZCpu::kAllFeatures);
    uint8_t keys[3][32], block[16], data[75], out[75], counter[16];
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 32; i++)
            keys[k][i] = (uint8_t)(i * 13 + k);
    for (int i = 0; i < 16; i++)
        block[i] = (uint8_t)i, counter[i] = (uint8_t)(0xf0 + i);
    for (int i = 0; i < 75; i++)
        data[i] = (uint8_t)(i * 3);
    CtSecret(keys, sizeof keys);
    CtSecret(block, sizeof block);
    CtSecret(data, sizeof data);

    uint8_t check = 0;
    for (int k = 0; k < 3; k++) {
        ZAes aes;
        if (!aes.SetKey(keys[k], 16 + 8 * k) || aes.backend != ZAes::kPortable) return 2;
        aes.EncryptBlock(block, out);
        aes.CtrXor(counter, data, sizeof data, out);
        CtPublic(out, sizeof out);
        check ^= out[0];
    }
    printf("%02x\n", check);
    return 0;
}
