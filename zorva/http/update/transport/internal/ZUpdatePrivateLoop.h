// Runs one coroutine on a private event loop and scheduler built on the
// calling thread, and tears both down once the coroutine has returned.
#pragma once

#include <cstdint>

class ZEventLoop;

using ZUpdateLoopBody = void (*)(ZEventLoop* loop, void* arg);

// Stack of the coroutine, as the update jobs use.
constexpr uint32_t kZUpdateStackSize = 262144;

// False when the coroutine could not be started (nothing ran).
bool ZUpdateRunOnPrivateLoop(ZUpdateLoopBody body, void* arg);
