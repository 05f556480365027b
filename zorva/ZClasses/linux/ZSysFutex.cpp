// Futex wait and wake for the locks that sleep after spinning.
#include "ZSysThread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

void ZSysFutexWait(const void* addr, uint32_t expected) {
    syscall(SYS_futex, addr, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void ZSysFutexWake(const void* addr, int32_t count) {
    syscall(SYS_futex, addr, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
