// ZPoller: which registered sockets are readable, writable, in error or hung
// up, waiting at most a given time. Two backends stand behind it: epoll (the
// default) and a list of registrations polled with poll(2). The environment
// variable ZORVA_IO_BACKEND chooses: "select" takes the list backend,
// "iocp" insists on epoll (Create fails without it), anything else or
// nothing takes epoll and falls back to the list when epoll cannot be set up.
// A value counts only with 1 to 15 bytes and is compared exactly.
//
// Reporting is level-triggered: a condition is reported on every wait until
// it is consumed. Readable and writable are reported only under the matching
// interest; error and hang-up always. An error also reports writable under
// write interest (a refused connect is "writable and in error"); a hang-up
// also reports readable under read interest.
//
// A poller belongs to the one thread that runs its loop; nothing is locked.
// Descriptor 0 is a valid socket; only negative values are refused.
#pragma once

#include <cstdint>

// Interest bits.
constexpr int32_t kZInterestRead = 1;
constexpr int32_t kZInterestWrite = 2;

// Ready bits.
constexpr int32_t kZReadyReadable = 1;
constexpr int32_t kZReadyWritable = 2;
constexpr int32_t kZReadyError = 4;
constexpr int32_t kZReadyHangUp = 8;

struct ZPollEvent {
    int32_t ready;
    void* user; // the pointer given at registration
    int32_t fd; // always -1: consumers know the socket by its user pointer
};

struct ZEpollBackend;
struct ZPollRegistration;

struct ZPoller {
    enum Backend : int32_t {
        kBackendDefault = 0,   // epoll, else the list
        kBackendList = 1,      // poll(2) only
        kBackendEpollOnly = 2, // epoll or nothing
    };

    // Null while the list backend is in use.
    ZEpollBackend* epoll;
    // List backend: registrations newest first, at most kMaxRegistrations.
    ZPollRegistration* registrations;
    int32_t registrationCount;
    // Heap poll array for more than kStackEntries registrations: the
    // platform entries, then as many registration pointers.
    void* pollArray;
    int32_t pollCapacity;

    static constexpr int32_t kMaxRegistrations = 65536;
    static constexpr int32_t kStackEntries = 32;
    static constexpr int32_t kFirstHeapEntries = 128;
    static constexpr int32_t kMaxSettingLength = 15;

    // Reads ZORVA_IO_BACKEND and builds the backend; null without memory,
    // or for "iocp" when epoll cannot be set up.
    static ZPoller* Create();
    static ZPoller* CreateWith(Backend backend);
    // The backend a setting asks for (null: not set).
    static Backend BackendFromSetting(const char* value);
    // Frees every registration; null allowed.
    static void Destroy(ZPoller* poller);

    // False for a null poller, a negative fd, a full list, no memory, or an
    // fd epoll refuses. With epoll, an fd already registered is refused; the
    // list backend leaves duplicates to its caller. When epoll refuses the
    // very first fd as a kind it cannot poll, the poller moves to the list
    // backend for good.
    static bool Add(ZPoller* poller, int32_t fd, int32_t interest, void* user);
    // Replaces interest and user of a registered fd; false otherwise.
    static bool Modify(ZPoller* poller, int32_t fd, int32_t interest, void* user);
    // True when the fd was registered.
    static bool Remove(ZPoller* poller, int32_t fd);
    // At most maxEvents events; 0 on timeout; -1 on failure or for a null
    // poller, null array or maxEvents <= 0. A negative timeout waits without
    // limit, 0 does not wait. The list backend with nothing registered
    // returns -1 at once for a negative timeout and otherwise sleeps the
    // timeout and returns 0.
    static int32_t Wait(ZPoller* poller, ZPollEvent* events, int32_t maxEvents, int32_t timeoutMs);

    static bool UsesEpoll(const ZPoller* poller) { return poller && poller->epoll; }
};

// Process start-up of the socket layer; nothing to do on this platform.
void ZNetStartup();
