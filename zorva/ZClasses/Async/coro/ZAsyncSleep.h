// A plain timed wait of the calling coroutine on its loop (a loop timer);
// a cancellation of the coroutine ends it early. Outside a coroutine it
// returns at once.
#pragma once

#include <cstdint>

class ZEventLoop;

void ZAsyncSleep(ZEventLoop* loop, uint32_t ms);
