// The epoll backend. The kernel set is level-triggered; each event carries
// its fd, which finds the registration's interest and user pointer in a
// table indexed by fd. An event for an fd removed meanwhile finds nothing
// and is dropped, so no event ever points at a freed record.
#include "ZPollBackends.h"

#include "ZAlloc.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

constexpr int32_t kBatch = 64;
constexpr uint32_t kFirstSlots = 64;

struct ZEpollSlot {
    void* user;
    int32_t interest;
    // Nonzero while fd is registered; an all-zero slot is a free one, which is why new table
    // memory must be cleared.
    int32_t used;
};

} // namespace

struct ZEpollBackend {
    int32_t epfd;
    int32_t count;
    ZEpollSlot* slots; // indexed by fd
    uint32_t slotCount;
    epoll_event events[kBatch];
};

namespace {

uint32_t KernelEvents(int32_t interest) {
    uint32_t events = 0;
    // EPOLLRDHUP is asked for so that a peer closing only its sending side is reported. EPOLLERR
    // and EPOLLHUP need no request, since epoll reports them regardless.
    if (interest & kZInterestRead) events |= EPOLLIN | EPOLLRDHUP;
    if (interest & kZInterestWrite) events |= EPOLLOUT;
    return events;
}

// An error also marks a writer ready and a hang-up also marks a reader ready, so the waiter
// retries its call and meets the result there. With read interest alone, EPOLLIN | EPOLLRDHUP
// gives readable plus hang-up.
int32_t ReadyBits(uint32_t events, int32_t interest) {
    int32_t ready = 0;
    bool read = interest & kZInterestRead, write = interest & kZInterestWrite;
    if ((events & EPOLLIN) && read) ready |= kZReadyReadable;
    if ((events & EPOLLOUT) && write) ready |= kZReadyWritable;
    if (events & EPOLLERR) ready |= kZReadyError | (write ? kZReadyWritable : 0);
    if (events & (EPOLLHUP | EPOLLRDHUP)) ready |= kZReadyHangUp | (read ? kZReadyReadable : 0);
    return ready;
}

ZEpollSlot* Slot(ZEpollBackend* b, int32_t fd) {
    if (fd < 0 || uint32_t(fd) >= b->slotCount) return nullptr;
    ZEpollSlot* s = &b->slots[fd];
    return s->used ? s : nullptr;
}

// Needs fd >= 0, because the casts would turn a negative one into a huge index. Capacity doubles
// until fd is a valid index: from an empty table, fd 200 takes it through 64 and 128 to 256.
// Growth may move the table, so a pointer from Slot must not be kept across this call.
bool Reserve(ZEpollBackend* b, int32_t fd) {
    if (uint32_t(fd) < b->slotCount) return true;
    uint32_t n = b->slotCount ? b->slotCount : kFirstSlots;
    while (n <= uint32_t(fd))
        n *= 2;
    auto* grown = static_cast<ZEpollSlot*>(ZRealloc(b->slots, uint64_t(n) * sizeof(ZEpollSlot)));
    if (!grown) return false;
    // The grown part holds arbitrary bytes, which Slot would otherwise read as registrations in
    // use.
    memset(grown + b->slotCount, 0, (n - b->slotCount) * sizeof(ZEpollSlot));
    b->slots = grown;
    b->slotCount = n;
    return true;
}

bool Control(ZEpollBackend* b, int op, int32_t fd, int32_t interest) {
    epoll_event ev{};
    ev.events = KernelEvents(interest);
    // Wait turns this value back into the fd and looks the slot up again.
    ev.data.u64 = uint64_t(uint32_t(fd));
    return epoll_ctl(b->epfd, op, fd, &ev) == 0;
}

} // namespace

ZEpollBackend* ZEpoll::Create() {
    // Zeroed memory gives a null table with no slots, so the first Add allocates it.
    auto* b = static_cast<ZEpollBackend*>(ZCalloc(1, sizeof(ZEpollBackend)));
    if (!b) return nullptr;
    b->epfd = epoll_create1(EPOLL_CLOEXEC);
    if (b->epfd < 0) {
        ZFree(b);
        return nullptr;
    }
    return b;
}

void ZEpoll::Destroy(ZEpollBackend* b) {
    if (!b) return;
    close(b->epfd);
    ZFree(b->slots);
    ZFree(b);
}

int32_t ZEpoll::Add(ZEpollBackend* b, int32_t fd, int32_t interest, void* user) {
    // The order matters: the sign check guards Reserve. An fd that is already registered is
    // refused.
    if (fd < 0 || !Reserve(b, fd) || Slot(b, fd)) return 0;
    // EPERM means the descriptor's kind cannot be polled by epoll, as with a regular file, so it
    // gets its own answer, -1. The slot is filled only after the kernel accepts, so a refused fd
    // leaves no registration behind.
    if (!Control(b, EPOLL_CTL_ADD, fd, interest)) return errno == EPERM ? -1 : 0;
    b->slots[fd] = ZEpollSlot{user, interest, 1};
    b->count++;
    return 1;
}

bool ZEpoll::Modify(ZEpollBackend* b, int32_t fd, int32_t interest, void* user) {
    ZEpollSlot* s = Slot(b, fd);
    if (!s) return false;
    s->interest = interest;
    s->user = user;
    return Control(b, EPOLL_CTL_MOD, fd, interest);
}

bool ZEpoll::Remove(ZEpollBackend* b, int32_t fd) {
    ZEpollSlot* s = Slot(b, fd);
    if (!s) return false;
    // Fails only when the fd was closed first, which took it out already.
    epoll_ctl(b->epfd, EPOLL_CTL_DEL, fd, nullptr);
    *s = ZEpollSlot{};
    b->count--;
    return true;
}

int32_t ZEpoll::Wait(ZEpollBackend* b, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs) {
    // Whatever does not fit stays ready in the level-triggered set and is reported by a later
    // call.
    int32_t room = maxEvents < kBatch ? maxEvents : kBatch;
    int n = epoll_wait(b->epfd, b->events, room, timeoutMs < 0 ? -1 : timeoutMs);
    // A signal that interrupts the wait looks like a timeout with no events.
    if (n < 0) return errno == EINTR ? 0 : -1;
    int32_t out = 0;
    for (int i = 0; i < n; ++i) {
        int32_t fd = int32_t(b->events[i].data.u64);
        ZEpollSlot* s = Slot(b, fd);
        if (!s) continue;
        int32_t ready = ReadyBits(b->events[i].events, s->interest);
        if (ready) events[out++] = ZPollEvent{ready, s->user, -1};
    }
    return out;
}

int32_t ZEpoll::Count(const ZEpollBackend* b) {
    return b ? b->count : 0;
}
