// The poll(2) backend: the poller's registration list, copied into a poll
// array on every wait. Up to 32 registrations use an array on the stack;
// more use one heap array that is kept and reused by later waits.
#include "ZPollBackends.h"

#include "ZAlloc.h"
#include "ZSysMisc.h"

#include <cerrno>
#include <poll.h>

namespace {

// Errors, hang-ups and invalid descriptors are not requested here, because poll reports them in
// revents anyway.
short KernelEvents(int32_t interest) {
    short events = 0;
    if (interest & kZInterestRead) events |= POLLIN | POLLRDHUP;
    if (interest & kZInterestWrite) events |= POLLOUT;
    return events;
}

int32_t ReadyBits(short revents, int32_t interest) {
    // Errors and hang-ups count as readable and writable, so whoever waits is woken and learns the
    // outcome from its own read or write. POLLHUP with read interest gives readable plus hang-up,
    // while POLLNVAL alone gives just the error bit.
    constexpr short kReadable =
        POLLIN | POLLRDNORM | POLLRDBAND | POLLPRI | POLLERR | POLLHUP | POLLRDHUP;
    constexpr short kWritable = POLLOUT | POLLWRNORM | POLLERR | POLLHUP;
    int32_t ready = 0;
    if ((interest & kZInterestRead) && (revents & kReadable)) ready |= kZReadyReadable;
    if ((interest & kZInterestWrite) && (revents & kWritable)) ready |= kZReadyWritable;
    if (revents & (POLLERR | POLLNVAL)) ready |= kZReadyError;
    if (revents & (POLLHUP | POLLRDHUP)) ready |= kZReadyHangUp;
    return ready;
}

ZPollRegistration* Find(ZPoller* p, int32_t fd) {
    for (ZPollRegistration* r = p->registrations; r; r = r->next)
        if (r->fd == fd) return r;
    return nullptr;
}

// The heap array for `count` entries: the old one while it is big enough,
// else a new one of 128 (or the old capacity) doubled until it suffices.
bool HeapArray(ZPoller* p, int32_t count, pollfd** fds, ZPollRegistration*** regs) {
    if (p->pollCapacity < count) {
        int32_t cap = p->pollCapacity > 0 ? p->pollCapacity : ZPoller::kFirstHeapEntries;
        while (cap < count)
            cap *= 2;
        // The clamp still leaves room for count, since Add refuses registrations beyond the same
        // limit.
        if (cap > ZPoller::kMaxRegistrations) cap = ZPoller::kMaxRegistrations;
        // One block holds both arrays: cap pollfd entries, then cap registration pointers. With
        // capacity 128 and 300 registrations, doubling passes 256 and stops at 512, unless the
        // limit is lower.
        uint64_t bytes = uint64_t(cap) * (sizeof(pollfd) + sizeof(ZPollRegistration*));
        void* array = ZMalloc(bytes);
        if (!array) return false;
        // The old block goes only once the new one exists, so a failed allocation leaves array and
        // capacity matching. Nothing is copied over, because Wait refills the entries each time.
        ZFree(p->pollArray);
        p->pollArray = array;
        p->pollCapacity = cap;
    }
    *fds = static_cast<pollfd*>(p->pollArray);
    *regs = reinterpret_cast<ZPollRegistration**>(*fds + p->pollCapacity);
    return true;
}

int32_t PollAndReport(pollfd* fds, ZPollRegistration** regs, int32_t n, ZPollEvent* events,
                      int32_t maxEvents, int32_t timeoutMs) {
    int got = poll(fds, nfds_t(n), timeoutMs < 0 ? -1 : timeoutMs);
    if (got < 0) return errno == EINTR ? 0 : -1;
    int32_t out = 0;
    // poll returns the number of entries with nonzero revents, so counting it down ends the scan
    // after the last of them. Entries left over when events is full are still ready at the next
    // wait.
    for (int32_t i = 0; i < n && got > 0 && out < maxEvents; ++i) {
        if (!fds[i].revents) continue;
        --got;
        int32_t ready = ReadyBits(fds[i].revents, regs[i]->interest);
        if (ready) events[out++] = ZPollEvent{ready, regs[i]->user, -1};
    }
    return out;
}

} // namespace

bool ZPollList::Add(ZPoller* p, int32_t fd, int32_t interest, void* user) {
    if (p->registrationCount >= ZPoller::kMaxRegistrations) return false;
    auto* r = static_cast<ZPollRegistration*>(ZMalloc(sizeof(ZPollRegistration)));
    if (!r) return false;
    *r = ZPollRegistration{fd, interest, user, p->registrations};
    // New records go to the front, so Wait lists the newest registration first.
    p->registrations = r;
    p->registrationCount++;
    return true;
}

// Only the record changes; the next Wait picks it up when it rebuilds the poll array.
bool ZPollList::Modify(ZPoller* p, int32_t fd, int32_t interest, void* user) {
    ZPollRegistration* r = Find(p, fd);
    if (!r) return false;
    r->interest = interest;
    r->user = user;
    return true;
}

bool ZPollList::Remove(ZPoller* p, int32_t fd) {
    // link is the address of the pointer that leads to the record, so the head and a later record
    // are unlinked the same way.
    for (ZPollRegistration** link = &p->registrations; *link; link = &(*link)->next) {
        ZPollRegistration* r = *link;
        if (r->fd != fd) continue;
        *link = r->next;
        ZFree(r);
        p->registrationCount--;
        return true;
    }
    return false;
}

int32_t ZPollList::Wait(ZPoller* p, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs) {
    // With nothing registered, an endless wait could never be ended by an event, so it fails at
    // once. A positive timeout is slept through, and zero returns immediately.
    if (p->registrationCount == 0) {
        if (timeoutMs < 0) return -1;
        if (timeoutMs > 0) ZSysSleep(uint32_t(timeoutMs));
        return 0;
    }
    pollfd stackFds[ZPoller::kStackEntries];
    // Runs parallel to the poll array: entry i in both describes the same registration, which is
    // how a result finds its interest and user pointer.
    ZPollRegistration* stackRegs[ZPoller::kStackEntries];
    pollfd* fds = stackFds;
    ZPollRegistration** regs = stackRegs;
    int32_t room = ZPoller::kStackEntries;
    if (p->registrationCount > room) {
        if (!HeapArray(p, p->registrationCount, &fds, &regs)) return -1;
        room = p->pollCapacity;
    }
    int32_t n = 0;
    for (ZPollRegistration* r = p->registrations; r && n < room; r = r->next, ++n) {
        fds[n] = pollfd{r->fd, KernelEvents(r->interest), 0};
        regs[n] = r;
    }
    return PollAndReport(fds, regs, n, events, maxEvents, timeoutMs);
}

void ZPollList::FreeAll(ZPoller* p) {
    while (ZPollRegistration* r = p->registrations) {
        p->registrations = r->next;
        ZFree(r);
    }
    p->registrationCount = 0;
    ZFree(p->pollArray);
    p->pollArray = nullptr;
    // Must be reset together with the array pointer, or HeapArray would take the freed block for
    // one that is big enough.
    p->pollCapacity = 0;
}
