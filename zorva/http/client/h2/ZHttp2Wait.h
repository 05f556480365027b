// How coroutines of one client wait for each other in the HTTP/2 exchange:
// a coroutine sleeps on its waiter record until another posts its wake-up
// to the loop (once per sleep, whoever calls first), or it is cancelled.
#pragma once

#include <cstdint>

#include "ZNetDeadline.h"

class ZEventLoop;
struct ZHttp2Waiter;

// Suspends the calling coroutine until ZHttp2Wake, at most until the
// deadline: 0 when woken, 28 when the deadline passed first, 7 when it was
// cancelled or could not sleep.
int32_t ZHttp2Sleep(ZEventLoop* loop, ZHttp2Waiter* waiter, const ZNetDeadline& deadline);
// Lets the tasks the loop has queued run first: the calling coroutine
// continues in a task posted behind them (sooner when it is cancelled).
void ZHttp2Yield(ZEventLoop* loop);
// Posts the resume of a sleeping waiter; nothing when it does not sleep or
// was woken already.
void ZHttp2Wake(ZHttp2Waiter* waiter);
