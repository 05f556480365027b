// A singly linked FIFO list. Zero-initialise ({}) to construct. Nodes of
// kinds 1-3 own their value as a ZMalloc block and free it with the node;
// other kinds leave the value alone.
#pragma once

#include <cstdint>

struct ZListNode {
    ZListNode* next;
    void* value;
    int32_t integer;
    int32_t kind;
};

struct ZList {
    ZListNode* head;
    ZListNode* tail;
    int32_t count;

    // A new node at the tail; false when memory fails.
    bool Append(void* value, int32_t integer, int32_t kind);
    bool IsEmpty() const { return !head && !tail; }
    // Frees every node and the values the list owns.
    void Clear();
    void Reset() { Clear(); }
};

// True for the node kinds whose value the list frees.
inline bool ZListOwnsValue(int32_t kind) {
    return kind >= 1 && kind <= 3;
}
