// Moving the client's current connections into and out of its pool.
#include "ZHttp2Session.h"
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpPool.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

// Passes ownership of connections between the client's current pair and its pool. SwitchPlain and
// SwitchTls park a connection to another origin, then try to take a pooled one. Parking moves the
// connection into a slot or gives it up, and taking moves it back out. The side that hands a
// pointer over clears it, so each connection keeps a single owner. EnsurePool creates the pool on
// first need and refreshes its limits each time.
bool ZHttpClient::EnsurePool() {
    if (!m_pool) m_pool = ZHttpNew<ZHttpPool>();
    if (m_pool) {
        m_pool->limit = poolLimit;
        m_pool->idleMs = poolIdleMs;
    }
    return m_pool != nullptr;
}

void ZHttpClient::ParkPlain() {
    if (!m_plain) return;
    // EnsurePool comes first because m_pool is used after it. A closed connection is deleted
    // rather than stored.
    ZHttpPoolSlot* slot = EnsurePool() && !m_plain->IsClosed() ? m_pool->SlotForParking() : nullptr;
    if (!slot) {
        ZHttpDelete(m_plain);
    } else {
        slot->stream = m_plain;
        slot->host = m_plainHost;
        slot->port = m_plainPort;
        slot->settings = m_plainSettings;
        slot->lastUsedMs = PoolNowMs();
    }
    m_plain = nullptr;
    m_plainHost.Clear();
    m_plainPort = 0;
}

void ZHttpClient::ParkTls() {
    if (!m_tls) return;
    // A session that is dead or has had a GOAWAY can open no more streams, so it is not worth a
    // slot.
    bool ended = m_http2 && (m_http2->IsDead() || m_http2->GoAwayReceived());
    ZHttpPoolSlot* slot =
        EnsurePool() && !ended && !m_tls->IsClosed() ? m_pool->SlotForParking() : nullptr;
    if (!slot) {
        CloseConnection();
        return;
    }
    slot->tls = m_tls;
    slot->session = m_http2;
    slot->host = m_tlsHost;
    slot->port = m_tlsPort;
    slot->settings = m_tlsSettings;
    slot->lastUsedMs = PoolNowMs();
    // Cleared without closing, since the slot now owns both the connection and its session.
    m_tls = nullptr;
    m_http2 = nullptr;
    m_tlsHost.Clear();
    m_tlsPort = 0;
}

bool ZHttpClient::TakePlain(const char* host, uint16_t port) {
    if (!m_pool) return false;
    ZString settings = ConnectionSettings(false);
    // The settings digest has to match as well, so a connection made through another proxy or with
    // other credentials is not reused.
    ZHttpPoolSlot* slot = m_pool->Take(host, port, settings, PoolNowMs(), false);
    if (!slot) return false;
    // Done only after a match, so a miss leaves the current connection untouched.
    ClosePlain();
    m_plain = slot->stream;
    m_plainHost = slot->host;
    m_plainPort = slot->port;
    m_plainSettings = slot->settings;
    slot->stream = nullptr;
    slot->Close();
    return true;
}

bool ZHttpClient::TakeTls(const char* host, uint16_t port) {
    if (!m_pool) return false;
    ZString settings = ConnectionSettings(true);
    ZHttpPoolSlot* slot = m_pool->Take(host, port, settings, PoolNowMs(), true);
    if (!slot) return false;
    CloseConnection();
    m_tls = slot->tls;
    m_http2 = slot->session;
    m_tlsHost = slot->host;
    m_tlsPort = slot->port;
    m_tlsSettings = slot->settings;
    // Emptied before Close, which would otherwise act on the connection just taken.
    slot->tls = nullptr;
    slot->session = nullptr;
    slot->Close();
    return true;
}

// If m_plain is still null afterwards, the pool had no match and a new connection has to be
// opened.
void ZHttpClient::SwitchPlain(const ZString& host, uint16_t port) {
    if (m_plain && (m_plainPort != port || !m_plainHost.Equals(host))) ParkPlain();
    if (!m_plain) TakePlain(host.CStr(), port);
}

void ZHttpClient::SwitchTls(const ZString& host, uint16_t port) {
    if (m_tls && (m_tlsPort != port || !m_tlsHost.Equals(host))) ParkTls();
    if (!m_tls) TakeTls(host.CStr(), port);
}

void ZHttpClient::ForgetOrigin(const char* host, uint16_t port) {
    if (m_pool) m_pool->Forget(host, port);
}

void ZHttpClient::ClosePool() {
    if (m_pool) m_pool->CloseAll();
}

int32_t ZHttpClient::PooledCount() const {
    return m_pool ? m_pool->Count() : 0;
}
