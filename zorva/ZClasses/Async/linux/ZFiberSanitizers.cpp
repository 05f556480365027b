// The sanitizer side of fiber switches: which stack the address sanitizer
// should expect, and which fiber the thread sanitizer is on.
#include "ZFiberSanitizers.h"

#if defined(ZFIBER_ASAN) || defined(ZFIBER_TSAN)

#include "ZFiber.h"

#include <cstddef>

#if defined(ZFIBER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(ZFIBER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Learns the bounds of the stack that switched here, which a thread fiber
// only knows this way.
void Landed(ZFiberContext* self, void* fakeStack) {
#if defined(ZFIBER_ASAN)
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    if (ZFiberContext* from = self->cameFrom; from && from->isThreadFiber) {
        from->stackBottom = bottom;
        from->stackSize = size;
    }
#endif
    (void)self;
    (void)fakeStack;
}

} // namespace

void ZFiberSan::Created(ZFiberContext* c) {
#if defined(ZFIBER_TSAN)
    c->tsanFiber = __tsan_create_fiber(0);
#endif
    (void)c;
}

void ZFiberSan::Destroyed(ZFiberContext* c) {
#if defined(ZFIBER_ASAN)
    // Frames left on a finished fiber keep their poison; a later mapping at
    // the same address must not inherit it.
    ASAN_UNPOISON_MEMORY_REGION(c->stackBottom, c->stackSize);
#endif
#if defined(ZFIBER_TSAN)
    if (c->tsanFiber) __tsan_destroy_fiber(c->tsanFiber);
#endif
    (void)c;
}

void ZFiberSan::BeforeSwitch(ZFiberContext* from, ZFiberContext* to, bool final) {
#if defined(ZFIBER_ASAN)
    // A null save slot lets the sanitizer drop the fake stack of a fiber
    // that will never run again.
    __sanitizer_start_switch_fiber(final ? nullptr : &from->asanFakeStack, to->stackBottom,
                                   size_t(to->stackSize));
#endif
#if defined(ZFIBER_TSAN)
    if (from->isThreadFiber) from->tsanFiber = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
    (void)from;
    (void)to;
    (void) final;
}

void ZFiberSan::AfterSwitch(ZFiberContext* self) {
    Landed(self, self->asanFakeStack);
}

void ZFiberSan::Started(ZFiberContext* self) {
    Landed(self, nullptr);
}

#endif
