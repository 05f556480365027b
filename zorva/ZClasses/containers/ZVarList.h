// ZVarList and ZVarMap: reference-counted variant containers of ZVarValue
// cells (ZVarValue.h). ZVarList is an ordered list; ZVarMap maps signed
// 32-bit keys to cells and keeps the keys in the order of first insertion.
//
// First reference: Create returns a container holding one reference, owned
// by its creator. AddRef adds one; Release drops one and frees the
// container, with every value it holds (nested containers recursively),
// when none is left. The same rule holds for both containers.
//
// The counts are plain integers: a container is used by one thread at a
// time. Values handed to a container are taken over (moved in).
#pragma once

#include "ZArray.h"
#include "ZVarValue.h"

#include <cstdint>

class ZBytes;
class ZString;
class ZWString;
struct ZVarMap;

// Cell building and release, shared by both containers.
namespace ZVarCell {
// Take the value over: the shared empty becomes a null payload.
ZVarValue FromString(ZString&& value);
ZVarValue FromWString(ZWString&& value);
ZVarValue FromBytes(ZBytes&& value);
// A new reference to a tag-12 cell's text; the shared empty otherwise.
void GetString(const ZVarValue& cell, ZString& out);
// Drops what the payload holds, by its tag.
void Release(ZVarValue* cell);
} // namespace ZVarCell

struct ZVarList {
    int32_t refCount;
    ZArray cells;

    // Room for max(capacity, 1) cells; null above 0x3ffffff or no memory.
    static ZVarList* Create(int32_t capacity);
    void AddRef() { ++refCount; }
    void Release();

    // Appends a tag-12 cell; false (value released) when memory fails.
    bool PushString(ZString&& value);
    // Appends a cell holding one reference, which the list takes over.
    bool PushMap(ZVarMap* map);

    int32_t Count() const { return int32_t(cells.count); }
    // The cell at index, or null out of range.
    const ZVarValue* At(int32_t index) const;
    // The string at index with a new reference; the shared empty when the
    // index is out of range or the cell holds no string.
    void GetString(int32_t index, ZString& out) const;

private:
    bool PushCell(ZVarValue cell);
};
