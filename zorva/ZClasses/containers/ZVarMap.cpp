/*
 * Every entry lives in two places: its cell in the hash table and its key in an array that records
 * the order. Store keeps the two in step, and the setters only build the cell they pass to it.
 * Release depends on this, because it finds the cells to release by walking the keys. Keys are
 * cast to unsigned for the table, so -1 is looked up as 0xffffffff.
 */
#include "ZVarMap.h"

#include "ZAlloc.h"
#include "ZBytes.h"
#include "ZString.h"
#include "ZVarList.h"

namespace {

constexpr int32_t kMaxExpected = 0x7ffffff;

bool IsPrime(int32_t n) {
    for (int32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return n >= 2;
}

uint32_t BucketsFor(int32_t expected) {
    if (expected <= 5) return 5;
    if (expected >= 250) return uint32_t(expected);
    // For 13 expected entries the search starts at 14 and stops at 17.
    int32_t n = expected + 1;
    while (!IsPrime(n))
        ++n;
    return uint32_t(n);
}

ZVarValue Number(int32_t tag, uint64_t value) {
    ZVarValue cell{};
    cell.tag = tag;
    cell.u = value;
    return cell;
}

} // namespace

ZVarMap* ZVarMap::Create(int32_t expected) {
    auto* map = static_cast<ZVarMap*>(ZMalloc(sizeof(ZVarMap)));
    if (!map) return nullptr;
    *map = ZVarMap{};
    if (!map->Reserve(expected)) {
        ZFree(map);
        return nullptr;
    }
    map->refCount = 1;
    return map;
}

bool ZVarMap::Reserve(int32_t expected) {
    if (expected < 0 || expected > kMaxExpected) return false;
    // Init drops existing nodes without releasing their payloads, so Reserve is meant for a map
    // that holds no values.
    if (!table.Init(BucketsFor(expected))) return false;
    // ZInt32Array::Reserve refuses an array that still has data.
    keys.Free();
    if (keys.Reserve(expected)) return true;
    table.Reset(0);
    return false;
}

void ZVarMap::Release() {
    if (--refCount > 0) return;
    for (int32_t i = 0; i < keys.Size(); ++i) {
        // This is a copy; the node keeps the stale pointer, which FreeBuckets never looks at.
        ZVarValue cell = table.Get(uint32_t(keys.At(uint32_t(i))));
        ZVarCell::Release(&cell);
    }
    keys.Free();
    table.FreeBuckets();
    ZFree(this);
}

void ZVarMap::Store(int32_t key, ZVarValue cell) {
    uint32_t k = uint32_t(key);
    if (table.Insert(k, cell)) {
        if (keys.Push(key)) return;
        // A cell whose key is not listed would be missed by Release, so the insertion is undone.
        table.Remove(k);
        ZVarCell::Release(&cell);
        return;
    }
    // Insert fails for a present key as well as for lack of memory, and this tells the two apart.
    // The key array is not touched, so a replaced value keeps its place in the order.
    if (table.Contains(k)) {
        ZVarValue old = table.Replace(k, cell);
        ZVarCell::Release(&old);
        return;
    }
    ZVarCell::Release(&cell); // no table or no memory
}

void ZVarMap::SetUInt8(int32_t key, uint32_t value) {
    // Higher bits are cut off: 300 is stored as 44.
    Store(key, Number(kZVarUInt8, value & 0xff));
}
void ZVarMap::SetUInt16(int32_t key, uint32_t value) {
    Store(key, Number(kZVarUInt16, value & 0xffff));
}
void ZVarMap::SetInt32(int32_t key, int32_t value) {
    // Widening through int64_t extends the sign, so -1 also reads as -1 through the 64-bit i.
    Store(key, Number(kZVarInt32, uint64_t(int64_t(value))));
}
void ZVarMap::SetUInt32(int32_t key, uint32_t value) {
    Store(key, Number(kZVarUInt32, value));
}

void ZVarMap::SetString(int32_t key, ZString&& value) {
    Store(key, ZVarCell::FromString(static_cast<ZString&&>(value)));
}

void ZVarMap::SetCString(int32_t key, const char* text) {
    SetString(key, ZString::FromCString(text));
}

void ZVarMap::SetBytes(int32_t key, ZBytes&& value) {
    Store(key, ZVarCell::FromBytes(static_cast<ZBytes&&>(value)));
}

void ZVarMap::GetString(int32_t key, ZString& out) const {
    ZVarCell::GetString(Get(key), out);
}
