// Key set-up and the backend dispatch of the AES schedule.
#include "ZAes.h"

#include "ZAesBitslice.h"
#include "ZCpu.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>

ZAes::ZAes() {
    memset(roundKeys, 0, sizeof roundKeys);
    memset(bitslicedKeys, 0, sizeof bitslicedKeys);
    rounds = 0;
    keyLength = 0;
    backend = kNone;
}

ZAes::~ZAes() {
    Wipe();
}

void ZAes::Wipe() {
    ZSecureZero(roundKeys, sizeof roundKeys);
    ZSecureZero(bitslicedKeys, sizeof bitslicedKeys);
    rounds = 0;
    keyLength = 0;
    backend = kNone;
}

bool ZAes::SetKey(const uint8_t* key, int32_t length) {
    // Wiping first means a rejected key also removes the previous one.
    Wipe();
    if (key == nullptr || (length != 16 && length != 24 && length != 32)) return false;
    // The portable path returns without setting rounds, keyLength or backend here, so
    // ExpandKeyPortable has to fill them in through the pointer.
    if (!ZCpu::HasAesNi()) return ExpandKeyPortable(this, key, length);
    keyLength = length;
    // 16, 24 and 32 bytes give 4 + 6 = 10, 6 + 6 = 12 and 8 + 6 = 14 rounds.
    rounds = length / 4 + 6;
    ExpandKeyAesNi(key, length, this);
    backend = kAesNi;
    return true;
}

void ZAes::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    if (out == nullptr) return;
    if (in == nullptr || backend == kNone) {
        memset(out, 0, 16);
        return;
    }
    if (backend == kAesNi) {
        EncryptBlockAesNi(roundKeys, rounds, in, out);
        return;
    }
    // Eight 32-bit words have room for 32 bytes, twice one block; the rest of q starts as zero and
    // only the block at index 0 is stored.
    uint32_t q[8] = {};
    ZAesBitslice::Load(q, in, 0);
    BitslicedRounds(q, rounds, bitslicedKeys);
    ZAesBitslice::Store(q, out, 0);
    ZSecureZero(q, sizeof q);
}

void ZAes::CtrXor(uint8_t counter[16], const uint8_t* in, int32_t length, uint8_t* out) const {
    if (length <= 0 || counter == nullptr || in == nullptr || out == nullptr) return;
    // A refused call leaves the counter where it was as well as the output.
    if (backend == kNone || ZMemOverlapsElsewhere(out, in, length)) return;
    if (backend == kAesNi)
        CtrXorAesNi(roundKeys, rounds, counter, in, length, out);
    else
        CtrXorPortable(bitslicedKeys, rounds, counter, in, length, out);
}
