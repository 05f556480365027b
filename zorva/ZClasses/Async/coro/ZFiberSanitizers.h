// What the address and thread sanitizers must hear about fiber switches.
// In a build without them every hook is an empty inline function.
#pragma once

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

struct ZFiberContext;

namespace ZFiberSan {

#if defined(ZFIBER_ASAN) || defined(ZFIBER_TSAN)
void Created(ZFiberContext* context);
void Destroyed(ZFiberContext* context);
// Right before the stack changes; a final switch leaves a fiber for good.
void BeforeSwitch(ZFiberContext* from, ZFiberContext* to, bool final);
// Back on `self` after a switch, or on a new fiber's first instruction.
void AfterSwitch(ZFiberContext* self);
void Started(ZFiberContext* self);
#else
inline void Created(ZFiberContext*) {}
inline void Destroyed(ZFiberContext*) {}
inline void BeforeSwitch(ZFiberContext*, ZFiberContext*, bool) {}
inline void AfterSwitch(ZFiberContext*) {}
inline void Started(ZFiberContext*) {}
#endif

} // namespace ZFiberSan
