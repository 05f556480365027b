// A process-wide mutex that fork handlers hold across every fork, so a fork
// child never inherits it locked by a thread it does not have; the child
// gets it fresh. Register once, from a static constructor.
#pragma once

#include <pthread.h>

template <pthread_mutex_t* Lock>
struct ZSysForkLock {
    static void Register() { pthread_atfork(Prepare, Parent, Child); }

private:
    static void Prepare() { pthread_mutex_lock(Lock); }
    static void Parent() { pthread_mutex_unlock(Lock); }
    static void Child() { pthread_mutex_init(Lock, nullptr); }
};
