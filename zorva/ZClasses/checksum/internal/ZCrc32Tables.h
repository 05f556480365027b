// Slicing-by-8 tables of CRC-32 (reflected polynomial 0xEDB88320): table k
// gives the effect of a byte followed by k zero bytes, so eight lookups fold
// eight bytes into the register. Shared by the table path and the folding
// path, which runs a table chain beside its lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZCrc32Tables {

struct Tables {
    uint32_t t[8][256];
};

constexpr Tables Make() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    for (int k = 1; k < 8; k++) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xff];
        }
    }
    return tables;
}

alignas(64) inline constexpr Tables kTables = Make();

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4); // little-endian host
    return v;
}

// The register after eight more bytes. The second word does not depend on
// the register, so its half of the lookups is summed off the dependency
// chain.
inline uint32_t Step8(uint32_t c, const uint8_t* p) {
    const auto& t = kTables.t;
    uint32_t one = Load32(p) ^ c, two = Load32(p + 4);
    uint32_t late =
        (t[3][two & 0xff] ^ t[2][(two >> 8) & 0xff]) ^ (t[1][(two >> 16) & 0xff] ^ t[0][two >> 24]);
    return ((t[7][one & 0xff] ^ t[6][(one >> 8) & 0xff]) ^
            (t[5][(one >> 16) & 0xff] ^ t[4][one >> 24])) ^
           late;
}

// The register after one more byte.
inline uint32_t Step1(uint32_t c, uint8_t b) {
    return (c >> 8) ^ kTables.t[0][(c ^ b) & 0xff];
}

} // namespace ZCrc32Tables
