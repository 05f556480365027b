/*
 * Appending uses the tail pointer and so needs no walk; clearing starts at head and reads each
 * successor before the node that holds it is freed.
 */
#include "ZList.h"

#include "ZAlloc.h"

// On failure the value is left untouched, whatever its kind.
bool ZList::Append(void* value, int32_t integer, int32_t kind) {
    auto* node = static_cast<ZListNode*>(ZMalloc(sizeof(ZListNode)));
    if (!node) return false;
    *node = ZListNode{nullptr, value, integer, kind};
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
    return true;
}

void ZList::Clear() {
    for (ZListNode* n = head; n;) {
        ZListNode* next = n->next;
        if (ZListOwnsValue(n->kind)) ZFree(n->value);
        ZFree(n);
        n = next;
    }
    head = tail = nullptr;
    count = 0;
}
