// Marks secret bytes for valgrind memcheck: any branch or address that
// depends on them is then reported as a use of uninitialised memory.
#pragma once

#include <cstddef>
#include <valgrind/memcheck.h>

inline void CtSecret(const void* p, size_t n) {
    VALGRIND_MAKE_MEM_UNDEFINED(p, n);
}
// Results may be inspected by the test once computed.
inline void CtPublic(const void* p, size_t n) {
    VALGRIND_MAKE_MEM_DEFINED(p, n);
}
