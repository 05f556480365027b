// The variant cell of ZVarList and ZVarMap: a tag and an 8-byte payload.
// A cell owns what its payload points to (tags 11-15 hold one reference;
// null stands for the shared empty string or buffer).
#pragma once

#include <cstdint>

enum ZVarTag : int32_t {
    kZVarNone = 0,
    kZVarUInt8 = 2,
    kZVarUInt16 = 4,
    kZVarInt32 = 5,
    kZVarUInt32 = 6,
    kZVarWString = 11,
    kZVarString = 12,
    kZVarBytes = 13,
    kZVarList = 14,
    kZVarMap = 15,
};

struct ZVarValue {
    int32_t tag;
    union {
        uint64_t u;
        int64_t i;
        void* p;
    };
};
static_assert(sizeof(ZVarValue) == 16);
