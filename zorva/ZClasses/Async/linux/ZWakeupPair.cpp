/*
 * Interrupts a waiting thread through a nonblocking eventfd: a signal adds one to its counter,
 * which keeps it readable until drained. Both ends are the same descriptor, so it is closed once.
 */
#include "ZWakeupPair.h"

#include "ZAlloc.h"
#include "ZPoller.h"

#include <sys/eventfd.h>
#include <unistd.h>

ZWakeupPair* ZWakeupPair::Create() {
    ZNetStartup();
    auto* pair = static_cast<ZWakeupPair*>(ZMalloc(sizeof(ZWakeupPair)));
    if (!pair) return nullptr;
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        ZFree(pair);
        return nullptr;
    }
    pair->readSocket = pair->writeSocket = fd;
    return pair;
}

void ZWakeupPair::Destroy(ZWakeupPair* pair) {
    if (!pair) return;
    close(pair->readSocket);
    if (pair->writeSocket != pair->readSocket) close(pair->writeSocket);
    ZFree(pair);
}

void ZWakeupPair::Signal(ZWakeupPair* pair) {
    if (!pair) return;
    uint64_t one = 1;
    // The write can go unheeded: if the counter is full, the descriptor is readable already.
    ssize_t ignored = write(pair->writeSocket, &one, sizeof one);
    (void)ignored;
}

void ZWakeupPair::Drain(ZWakeupPair* pair) {
    if (!pair) return;
    uint64_t pieces[8];
    // One read resets the counter; the next finds it zero and ends the loop.
    while (read(pair->readSocket, pieces, sizeof pieces) > 0) {
    }
}

int32_t ZWakeupPair::ReadSocket(const ZWakeupPair* pair) {
    return pair ? pair->readSocket : -1;
}
