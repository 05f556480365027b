// The two readiness backends behind ZPoller, implemented by the platform
// layer. ZPoller chooses one and forwards to it.
#pragma once

#include "ZPoller.h"

#include <cstdint>

// epoll: one kernel set per poller; the fd of each registration travels in
// the event and finds its interest and user pointer in a table indexed by fd.
namespace ZEpoll {

// Null when epoll cannot be set up or without memory.
ZEpollBackend* Create();
void Destroy(ZEpollBackend* backend);
// 1 added; 0 refused (negative fd, duplicate, no memory, kernel refusal);
// -1 the kernel cannot poll this kind of descriptor.
int32_t Add(ZEpollBackend* backend, int32_t fd, int32_t interest, void* user);
bool Modify(ZEpollBackend* backend, int32_t fd, int32_t interest, void* user);
bool Remove(ZEpollBackend* backend, int32_t fd);
int32_t Wait(ZEpollBackend* backend, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs);
int32_t Count(const ZEpollBackend* backend);

} // namespace ZEpoll

// poll(2) over the poller's registration list.
namespace ZPollList {

bool Add(ZPoller* poller, int32_t fd, int32_t interest, void* user);
bool Modify(ZPoller* poller, int32_t fd, int32_t interest, void* user);
bool Remove(ZPoller* poller, int32_t fd);
int32_t Wait(ZPoller* poller, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs);
// Frees the registrations and the heap poll array.
void FreeAll(ZPoller* poller);

} // namespace ZPollList

struct ZPollRegistration {
    int32_t fd;
    int32_t interest;
    void* user;
    ZPollRegistration* next;
};
