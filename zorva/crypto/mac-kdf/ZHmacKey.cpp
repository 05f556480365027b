#include "ZHmac.h"

#include "ZSecureZero.h"

#include <cstring>

bool ZHmacKey::Set(ZHmacKey* key, ZHashType type, const void* keyBytes, int32_t keyLength) {
    if (key == nullptr) return false;
    int32_t digest = 0;
    uint8_t initial[32];
    if (!ZHashInitState(type, &digest, nullptr, initial) || keyLength < 0 ||
        (keyBytes == nullptr && keyLength > 0)) {
        Wipe(key);
        return false;
    }
    uint8_t block[64] = {};
    if (keyLength > 64)
        ZHashDigest(type, keyBytes, keyLength, block, digest);
    else if (keyLength > 0)
        memcpy(block, keyBytes, static_cast<size_t>(keyLength));
    uint8_t pad[64];
    memcpy(key->inner, initial, 32);
    memcpy(key->outer, initial, 32);
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x36;
    ZHashCompressBlocks(type, pad, 1, key->inner);
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x5c;
    ZHashCompressBlocks(type, pad, 1, key->outer);
    key->type = type;
    key->digestLength = static_cast<uint8_t>(digest);
    ZSecureZero(block, sizeof block);
    ZSecureZero(pad, sizeof pad);
    return true;
}

void ZHmacKey::Wipe(ZHmacKey* key) {
    if (key == nullptr) return;
    ZSecureZero(key, sizeof *key);
    key->type = ZHashType::None;
}

void ZHmacKey::MacShort(const ZHmacKey* key, const void* data, int32_t length, uint8_t* out) {
    if (out == nullptr || key == nullptr || key->type == ZHashType::None) return;
    int32_t d = key->digestLength;
    if (length > 55 || length < 0 || (data == nullptr && length > 0)) {
        if (d > 0) ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    if (d == 0 || d > 32) return;
    uint8_t block[64] = {};
    uint8_t state[32];
    if (length > 0) memcpy(block, data, static_cast<size_t>(length));
    block[length] = 0x80;
    ZHashPutBitLength(key->type, block, (64 + static_cast<uint64_t>(length)) * 8);
    memcpy(state, key->inner, 32);
    ZHashCompressBlocks(key->type, block, 1, state);

    memset(block, 0, sizeof block);
    memcpy(block, state, static_cast<size_t>(d));
    block[d] = 0x80;
    ZHashPutBitLength(key->type, block, (64 + static_cast<uint64_t>(d)) * 8);
    memcpy(state, key->outer, 32);
    ZHashCompressBlocks(key->type, block, 1, state);
    ZHashStoreDigest(key->type, state, out, d);
    ZSecureZero(block, sizeof block);
    ZSecureZero(state, sizeof state);
}
