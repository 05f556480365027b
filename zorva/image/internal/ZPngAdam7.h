// The seven passes of Adam7 interlacing: start column and row, column and
// row step.
#pragma once

#include <cstdint>

struct ZPngAdam7Pass {
    int32_t column, row, columnStep, rowStep;
};

constexpr ZPngAdam7Pass kZPngAdam7[7] = {
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};

// Pixels of a pass along one side of `size`; 0 or less means the pass is empty.
inline int64_t ZPngAdam7Extent(int64_t size, int32_t start, int32_t step) {
    return (size + step - start - 1) / step;
}
