/*
 * Moves strings and buffers into cells and back by passing the bare data pointer along with the
 * reference it stands for. The From functions detach that pointer from their argument, so the
 * reference changes hands instead of being added. Release attaches it to a short-lived object that
 * drops it, or calls the nested container's own Release, which may come back here for its cells.
 */
#include "ZBytes.h"
#include "ZString.h"
#include "ZVarList.h"
#include "ZVarMap.h"
#include "ZWString.h"

ZVarValue ZVarCell::FromString(ZString&& value) {
    ZVarValue cell{};
    cell.tag = kZVarString;
    cell.p = value.IsNull() ? nullptr : value.DetachData();
    return cell;
}

ZVarValue ZVarCell::FromWString(ZWString&& value) {
    ZVarValue cell{};
    cell.tag = kZVarWString;
    cell.p = value.IsNull() ? nullptr : value.DetachData();
    return cell;
}

ZVarValue ZVarCell::FromBytes(ZBytes&& value) {
    ZVarValue cell{};
    cell.tag = kZVarBytes;
    cell.p = value.IsNull() ? nullptr : value.DetachData();
    return cell;
}

void ZVarCell::GetString(const ZVarValue& cell, ZString& out) {
    out.Reset();
    if (cell.tag != kZVarString || !cell.p) return;
    char* text = static_cast<char*>(cell.p);
    // The cell keeps its own reference, so out needs one more to give back later.
    ZStringBlockAddRef(ZStringHeaderOf(text));
    out.AttachData(text);
}

void ZVarCell::Release(ZVarValue* cell) {
    // p shares its storage with the numbers: a stored 7 passes this test and is stopped by the
    // default case.
    if (!cell->p) return;
    switch (cell->tag) {
    case kZVarWString: {
        ZWString drop;
        drop.AttachData(static_cast<uint16_t*>(cell->p));
        break;
    }
    case kZVarString: {
        ZString drop;
        drop.AttachData(static_cast<char*>(cell->p));
        break;
    }
    case kZVarBytes: {
        ZBytes drop;
        drop.AttachData(static_cast<uint8_t*>(cell->p));
        break;
    }
    case kZVarList:
        static_cast<ZVarList*>(cell->p)->Release();
        break;
    case kZVarMap:
        static_cast<ZVarMap*>(cell->p)->Release();
        break;
    default:
        return; // numbers own nothing
    }
    // A cleared payload makes a second Release of the same cell do nothing.
    cell->p = nullptr;
}
