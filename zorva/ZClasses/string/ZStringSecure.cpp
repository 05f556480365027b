// SecureClear: passwords and tokens are zeroed before their block is
// dropped, with stores the optimiser may not remove.
#include <cstdint>

#include "ZString.h"

namespace {

void WipeBytes(void* p, int64_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n > 0 && (reinterpret_cast<uintptr_t>(b) & 7) != 0) {
        *b++ = 0;
        n--;
    }
    volatile uint64_t* w = reinterpret_cast<volatile uint64_t*>(b);
    for (; n >= 8; n -= 8)
        *w++ = 0;
    b = reinterpret_cast<volatile unsigned char*>(w);
    while (n-- > 0)
        *b++ = 0;
}

} // namespace

void ZString::SecureClear() {
    ZStringHeader* h = Header();
    if (IsNull()) return;
    if (ZStringBlockRefs(h) <= 1) {
        WipeBytes(m_text, int64_t(h->capacity) + 1);
        h->length = 0;
        return;
    }
    // Shared: only the last holder's release wipes the block.
    m_text = EmptyText();
    if ((__atomic_fetch_sub(&h->refCount, 1, __ATOMIC_ACQ_REL) & kZStringRefMask) <= 1) {
        WipeBytes(ZStringTextOf(h), int64_t(h->capacity) + 1);
        ZStringBlockFree(h);
    }
}
