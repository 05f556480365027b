/*
 * Keeps idle connections in a fixed array where a slot counts as used while it has a stream or a
 * TLS connection. SlotForParking returns an empty slot for the caller to fill. Take returns a slot
 * that is still filled: until the caller clears its pointers, the pool still owns the connection
 * and may close it.
 */
#include "ZHttpPool.h"

#include "ZHttp2Session.h"
#include "ZHttpOwned.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

void ZHttpPoolSlot::Close() {
    // The layers go from the top down, so none is destroyed while one above it might still use it.
    ZHttpDelete(session);
    ZHttpDelete(tls);
    ZHttpDelete(stream);
    session = nullptr;
    tls = nullptr;
    stream = nullptr;
    host.Clear();
    settings.Clear();
    port = 0;
    lastUsedMs = 0;
}

ZHttpPoolSlot* ZHttpPool::SlotForParking() {
    int32_t n = limit < kSlots ? limit : kSlots;
    ZHttpPoolSlot* oldest = nullptr;
    for (int32_t i = 0; i < n; i++) {
        if (slots[i].IsEmpty()) return &slots[i];
        if (!oldest || slots[i].lastUsedMs < oldest->lastUsedMs) oldest = &slots[i];
    }
    if (oldest) oldest->Close();
    return oldest;
}

ZHttpPoolSlot* ZHttpPool::Take(const char* host, uint16_t port, const ZString& settings,
                               int64_t nowMs, bool tls) {
    if (noHandout) return nullptr;
    int32_t n = limit < kSlots ? limit : kSlots;
    for (int32_t i = 0; i < n; i++) {
        ZHttpPoolSlot& s = slots[i];
        if (s.IsEmpty() || (s.tls != nullptr) != tls || s.port != port || s.host.Compare(host) != 0)
            continue;
        // Idle for exactly idleMs is still accepted; with 90000 a slot is closed from 90001 ms on.
        bool expired = idleMs > 0 && nowMs - s.lastUsedMs > idleMs;
        // After a GOAWAY the peer accepts no new streams, so the session is useless for another
        // request.
        bool ended = s.session && (s.session->IsDead() || s.session->GoAwayReceived());
        if (expired || ended || !s.settings.Equals(settings)) {
            s.Close();
            continue;
        }
        return &s;
    }
    return nullptr;
}

void ZHttpPool::Forget(const char* host, uint16_t port) {
    // Covers all slots, also those beyond a limit that was lowered after they were filled.
    for (ZHttpPoolSlot& s : slots)
        if (!s.IsEmpty() && s.port == port && s.host.Compare(host) == 0) s.Close();
}

void ZHttpPool::CloseAll() {
    for (ZHttpPoolSlot& s : slots)
        s.Close();
}

int32_t ZHttpPool::Count() const {
    int32_t n = 0;
    for (const ZHttpPoolSlot& s : slots)
        n += s.IsEmpty() ? 0 : 1;
    return n;
}
