// Streams input into a block function through a partial-block buffer: the
// buffered tail is topped up first, whole blocks go straight from the input,
// and the new tail is kept. A fill outside 0..Block-1 counts as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t Block, typename Fill, typename Blocks>
inline void ZBufferBlocks(uint8_t* buffer, Fill* fill, const uint8_t* p, size_t n, Blocks blocks) {
    if (!(static_cast<size_t>(*fill) < Block)) *fill = 0;
    if (*fill > 0) {
        size_t take = Block - static_cast<size_t>(*fill);
        if (take > n) take = n;
        memcpy(buffer + *fill, p, take);
        *fill += static_cast<Fill>(take);
        p += take;
        n -= take;
        if (static_cast<size_t>(*fill) < Block) return;
        blocks(buffer, size_t(1));
        *fill = 0;
    }
    blocks(p, n / Block);
    size_t rest = n % Block;
    memcpy(buffer, p + (n - rest), rest);
    *fill = static_cast<Fill>(rest);
}
