// ZVarMap: see ZVarList.h for the reference rule shared by both containers.
#pragma once

#include "ZArray.h"
#include "ZUIntHashMap.h"
#include "ZVarValue.h"

#include <cstdint>

class ZBytes;
class ZString;

struct ZVarMap {
    int32_t refCount;
    ZUIntHashMap table;
    ZInt32Array keys; // in order of first insertion

    // A map sized for `expected` entries; null when that fails.
    static ZVarMap* Create(int32_t expected);
    void AddRef() { ++refCount; }
    void Release();

    // Bucket count: 5 up to 5 entries, the smallest prime above expected
    // below 250, expected itself from 250. False above 0x7ffffff or when
    // memory fails (the map is then left with no table).
    bool Reserve(int32_t expected);

    // Setters store a new value or replace the key's value in its place.
    // A value that cannot be stored is released and the map is unchanged.
    void SetUInt8(int32_t key, uint32_t value);
    void SetUInt16(int32_t key, uint32_t value);
    void SetInt32(int32_t key, int32_t value);
    void SetUInt32(int32_t key, uint32_t value);
    void SetString(int32_t key, ZString&& value);
    void SetCString(int32_t key, const char* text);
    void SetBytes(int32_t key, ZBytes&& value);

    int32_t Count() const { return table.count; }
    // The key's cell (borrowed), or tag 0 when absent.
    ZVarValue Get(int32_t key) const { return table.Get(uint32_t(key)); }
    void GetString(int32_t key, ZString& out) const;
    // Keys in order of first insertion.
    int32_t KeyAt(int32_t index) const { return keys.At(uint32_t(index)); }

private:
    void Store(int32_t key, ZVarValue cell);
};
