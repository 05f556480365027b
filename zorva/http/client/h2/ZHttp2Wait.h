// How coroutines of one client wait for each other in the HTTP/2 exchange:
// a coroutine sleeps on its waiter record until another posts its wake-up
// to the loop (once per sleep, whoever calls first), or it is cancelled.
#pragma once

class ZEventLoop;
struct ZHttp2Waiter;

// Suspends the calling coroutine until ZHttp2Wake; false when it was
// cancelled or could not sleep.
bool ZHttp2Sleep(ZEventLoop* loop, ZHttp2Waiter* waiter);
// Posts the resume of a sleeping waiter; nothing when it does not sleep or
// was woken already.
void ZHttp2Wake(ZHttp2Waiter* waiter);
