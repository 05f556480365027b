// ZHttpPool: idle connections of one client, by origin. Only the first
// `limit` of the 8 slots are used for parking and taking; a full pool
// evicts the least recently used slot; a slot idle for longer than
// `idleMs` (0: no limit) is closed instead of handed out. Each slot keeps
// the settings its connection was made under: it is handed out only under
// the same settings.
#pragma once

#include "ZString.h"

#include <cstdint>

class ZTcpStream;
class ZTlsConnection;
class ZHttp2Session;

struct ZHttpPoolSlot {
    ZTcpStream* stream = nullptr;
    ZTlsConnection* tls = nullptr;
    ZHttp2Session* session = nullptr;
    ZString host;
    uint16_t port = 0;
    ZString settings;
    int64_t lastUsedMs = 0;

    bool IsEmpty() const { return !stream && !tls; }
    // Closes and frees what the slot holds and empties it.
    void Close();
};

struct ZHttpPool {
    static constexpr int32_t kSlots = 8;

    ZHttpPoolSlot slots[kSlots];
    int32_t limit = 6;
    int32_t idleMs = 90000;
    bool noHandout = false;

    ~ZHttpPool() { CloseAll(); }

    // The slot to park in: the first empty one among the first `limit`,
    // else the least recently used one, closed first. Null when limit is 0.
    ZHttpPoolSlot* SlotForParking();
    // Hands over the slot of the origin made under `settings` (expired ones
    // and ones with other settings are closed on the way); null when none.
    ZHttpPoolSlot* Take(const char* host, uint16_t port, const ZString& settings, int64_t nowMs,
                        bool tls);
    void Forget(const char* host, uint16_t port);
    void CloseAll();
    int32_t Count() const;
};
