/*
 * Binds the prepared-key members to the shared ZHmacCore steps, with ZHmacHash<Blocks> selecting
 * the hash functions, and instantiates them for both block sizes so that users of ZHmac.h can link
 * to them.
 */
#include "ZHmac.h"
#include "ZHmacCore.h"

template <class Blocks>
bool ZHmacKeyOf<Blocks>::Set(ZHmacKeyOf* key, ZHashType type, const void* keyBytes,
                             int32_t keyLength) {
    return ZHmacCore::SetKey<ZHmacHash<Blocks>>(key, type, keyBytes, keyLength);
}

template <class Blocks>
void ZHmacKeyOf<Blocks>::Wipe(ZHmacKeyOf* key) {
    ZHmacCore::WipeKey<ZHmacHash<Blocks>>(key);
}

template <class Blocks>
void ZHmacKeyOf<Blocks>::MacShort(const ZHmacKeyOf* key, const void* data, int32_t length,
                                  uint8_t* out) {
    ZHmacCore::MacShort<ZHmacHash<Blocks>>(key, data, length, out);
}

template struct ZHmacKeyOf<ZHmacBlocks64>;
template struct ZHmacKeyOf<ZHmacBlocks128>;
