/*
 * Chooses a readiness backend for each poller and forwards the calls to it, with the epoll pointer
 * as the switch: null means the poll(2) list. Create turns the environment setting into a backend
 * and CreateWith sets it up. Add alone can change the backend afterwards, and only while epoll
 * holds no registration, so none is lost in the move. Null pollers and negative descriptors are
 * refused here, before a backend sees them.
 */
#include "ZPoller.h"

#include "ZAlloc.h"
#include "ZPollBackends.h"
#include "ZSysEnv.h"

#include <cstring>

namespace {

constexpr const char* kBackendVariable = "ZORVA_IO_BACKEND";

} // namespace

void ZNetStartup() {}

ZPoller::Backend ZPoller::BackendFromSetting(const char* value) {
    if (!value) return kBackendDefault;
    // Reads at most 16 bytes, however long the value is; a result of 16 means too long and selects
    // the default.
    size_t n = strnlen(value, kMaxSettingLength + 1);
    if (n == 0 || n > size_t(kMaxSettingLength)) return kBackendDefault;
    if (strcmp(value, "select") == 0) return kBackendList;
    if (strcmp(value, "iocp") == 0) return kBackendEpollOnly;
    return kBackendDefault;
}

ZPoller* ZPoller::Create() {
    return CreateWith(BackendFromSetting(ZSysGetEnv(kBackendVariable)));
}

ZPoller* ZPoller::CreateWith(Backend backend) {
    auto* poller = static_cast<ZPoller*>(ZCalloc(1, sizeof(ZPoller)));
    if (!poller) return nullptr;
    ZNetStartup();
    // The zeroed poller is already a complete list backend: no epoll, no registrations and no heap
    // array.
    if (backend == kBackendList) return poller;
    poller->epoll = ZEpoll::Create();
    // Without epoll the default setting goes on with the null pointer, which selects the list;
    // only the epoll-only setting gives up.
    if (!poller->epoll && backend == kBackendEpollOnly) {
        ZFree(poller);
        return nullptr;
    }
    return poller;
}

void ZPoller::Destroy(ZPoller* poller) {
    if (!poller) return;
    ZEpoll::Destroy(poller->epoll);
    ZPollList::FreeAll(poller);
    ZFree(poller);
}

bool ZPoller::Add(ZPoller* poller, int32_t fd, int32_t interest, void* user) {
    if (!poller || fd < 0) return false;
    if (poller->epoll) {
        int32_t added = ZEpoll::Add(poller->epoll, fd, interest, user);
        if (added > 0) return true;
        // A descriptor kind epoll cannot watch, met first, moves this poller
        // to poll(2), which can.
        if (added == 0 || ZEpoll::Count(poller->epoll) > 0) return false;
        ZEpoll::Destroy(poller->epoll);
        poller->epoll = nullptr;
    }
    return ZPollList::Add(poller, fd, interest, user);
}

bool ZPoller::Modify(ZPoller* poller, int32_t fd, int32_t interest, void* user) {
    if (!poller || fd < 0) return false;
    if (poller->epoll) return ZEpoll::Modify(poller->epoll, fd, interest, user);
    return ZPollList::Modify(poller, fd, interest, user);
}

bool ZPoller::Remove(ZPoller* poller, int32_t fd) {
    if (!poller || fd < 0) return false;
    if (poller->epoll) return ZEpoll::Remove(poller->epoll, fd);
    return ZPollList::Remove(poller, fd);
}

int32_t ZPoller::Wait(ZPoller* poller, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs) {
    if (!poller || !events || maxEvents <= 0) return -1;
    if (poller->epoll) return ZEpoll::Wait(poller->epoll, events, maxEvents, timeoutMs);
    return ZPollList::Wait(poller, events, maxEvents, timeoutMs);
}
