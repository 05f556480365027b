// Objects the client owns through the framework's allocator.
#pragma once

#include "ZAlloc.h"

#include <new>
#include <utility>

template <class T, class... Args>
T* ZHttpNew(Args&&... args) {
    void* memory = ZMalloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void ZHttpDelete(T* object) {
    if (!object) return;
    object->~T();
    ZFree(object);
}
