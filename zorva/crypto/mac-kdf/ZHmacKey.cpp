#include "ZHmac.h"
#include "ZHmacCore.h"

bool ZHmacKey::Set(ZHmacKey* key, ZHashType type, const void* keyBytes, int32_t keyLength) {
    return ZHmacCore::SetKey<ZHmacBlocks64>(key, type, keyBytes, keyLength);
}

void ZHmacKey::Wipe(ZHmacKey* key) {
    ZHmacCore::WipeKey<ZHmacBlocks64>(key);
}

void ZHmacKey::MacShort(const ZHmacKey* key, const void* data, int32_t length, uint8_t* out) {
    ZHmacCore::MacShort<ZHmacBlocks64>(key, data, length, out);
}
