// What the address and thread sanitizers must hear about fiber switches;
// empty in a build without them.
#pragma once

#include "ZFiber.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZFIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZFIBER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZFIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZFIBER_TSAN 1
#endif
#endif

#if ZFIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if ZFIBER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ZFiberSan {

inline void Created(ZFiberContext* c) {
#if ZFIBER_TSAN
    c->tsanFiber = __tsan_create_fiber(0);
#else
    (void)c;
#endif
}

inline void Destroyed(ZFiberContext* c) {
#if ZFIBER_ASAN
    // Frames left on a finished fiber keep their poison; a later mapping at
    // the same address must not inherit it.
    ASAN_UNPOISON_MEMORY_REGION(c->stackBottom, c->stackSize);
#endif
#if ZFIBER_TSAN
    if (c->tsanFiber) __tsan_destroy_fiber(c->tsanFiber);
#endif
    (void)c;
}

// Right before the stack changes. A final switch leaves a fiber for good,
// so the address sanitizer may drop its fake stack.
inline void BeforeSwitch(ZFiberContext* from, ZFiberContext* to, bool final) {
#if ZFIBER_ASAN
    __sanitizer_start_switch_fiber(final ? nullptr : &from->asanFakeStack, to->stackBottom,
                                   size_t(to->stackSize));
#endif
#if ZFIBER_TSAN
    if (from->isThreadFiber) from->tsanFiber = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
    (void)from;
    (void)to;
    (void) final;
}

// Back on `self`: learn the bounds of the stack that switched here, which a
// thread fiber only knows this way.
inline void Landed(ZFiberContext* self, void* fakeStack) {
#if ZFIBER_ASAN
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

inline void AfterSwitch(ZFiberContext* self) {
    Landed(self, self->asanFakeStack);
}

inline void Started(ZFiberContext* self) {
    Landed(self, nullptr);
}

} // namespace ZFiberSan
