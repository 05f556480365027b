// The static dictionary of the Brotli format: words of 4 to 24 bytes,
// 2^NDBITS[length] words of each length stored back to back from
// DOFFSET[length]. Generated data (tools/gen_brotli_dictionary.py).
#pragma once

#include <cstdint>

constexpr int32_t kZBrotliDictionarySize = 122784;
extern const uint8_t kZBrotliDictionary[kZBrotliDictionarySize];
