/*
 * Cells are stored by value in a ZArray, and the list owns what they hold. Each push builds a cell
 * and goes through PushCell; the last Release walks the cells before freeing their storage and the
 * list itself. A pointer from At is borrowed and may go stale at the next push.
 */
#include "ZVarList.h"

#include "ZAlloc.h"
#include "ZString.h"
#include "ZVarMap.h"

namespace {
// At 16 bytes a cell this is 0x3ffffff0 bytes, within what ZArray::Init accepts.
constexpr int32_t kMaxListCapacity = 0x3ffffff;
}

ZVarList* ZVarList::Create(int32_t capacity) {
    if (capacity > kMaxListCapacity) return nullptr;
    auto* list = static_cast<ZVarList*>(ZMalloc(sizeof(ZVarList)));
    if (!list) return nullptr;
    *list = ZVarList{};
    if (!list->cells.Init(sizeof(ZVarValue), uint32_t(capacity > 1 ? capacity : 1))) {
        ZFree(list);
        return nullptr;
    }
    list->refCount = 1;
    return list;
}

void ZVarList::Release() {
    if (--refCount > 0) return;
    for (uint32_t i = 0; i < cells.count; ++i)
        ZVarCell::Release(static_cast<ZVarValue*>(cells.At(i)));
    cells.FreeData();
    ZFree(this);
}

bool ZVarList::PushCell(ZVarValue cell) {
    if (cells.Push(&cell)) return true;
    // The value counts as taken over even on failure, so callers must not release it again.
    ZVarCell::Release(&cell);
    return false;
}

bool ZVarList::PushString(ZString&& value) {
    return PushCell(ZVarCell::FromString(static_cast<ZString&&>(value)));
}

bool ZVarList::PushMap(ZVarMap* map) {
    if (!map) return false;
    ZVarValue cell{};
    cell.tag = kZVarMap;
    cell.p = map;
    return PushCell(cell);
}

const ZVarValue* ZVarList::At(int32_t index) const {
    return static_cast<const ZVarValue*>(cells.At(index));
}

void ZVarList::GetString(int32_t index, ZString& out) const {
    const ZVarValue* cell = At(index);
    if (cell)
        ZVarCell::GetString(*cell, out);
    else
        out.Reset();
}
