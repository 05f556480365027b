// The client's HTTP/2 state shared by its coroutines: one connect per
// origin at a time, and the current connection kept while others use it.
#include "ZHttp2Request.h"
#include "ZHttp2Session.h"
#include "ZHttp2Wait.h"
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpUrl.h"

// Lets coroutines wait for one another's connect and manages the current HTTP/2 connection.
// Http2AwaitConnect sleeps while a connect to the same host and port is pending; Http2EndConnect
// clears that mark and wakes the sleepers, which check again. Http2Shared has to create the state
// before Http2EndConnect or Http2AdoptCurrent runs.
ZHttp2Shared* ZHttpClient::Http2Shared() {
    if (!m_h2) m_h2 = ZHttpNew<ZHttp2Shared>();
    return m_h2;
}

bool ZHttpClient::Http2Busy() const {
    return m_h2 && m_h2->Busy();
}

bool ZHttpClient::Http2AwaitConnect(const ZHttpUrl& url, const ZNetDeadline& deadline) {
    // Tested again after each wake, since another coroutine may have begun a new connect to this
    // origin.
    while (m_h2 && m_h2->pending && m_h2->port == url.port && m_h2->host.Equals(url.host)) {
        ZHttp2Waiter waiter;
        waiter.next = m_h2->connectWaiters;
        m_h2->connectWaiters = &waiter;
        int32_t slept = ZHttp2Sleep(m_loop, &waiter, deadline);
        // The waiter lives on this stack and must leave the list before it goes out of scope.
        // After a time-out it is still linked; after Http2EndConnect the search finds nothing.
        for (ZHttp2Waiter** at = &m_h2->connectWaiters; *at; at = &(*at)->next) {
            if (*at != &waiter) continue;
            *at = waiter.next;
            break;
        }
        if (slept != kZNetResultOk) return SetErrorOnce(slept), false;
    }
    return true;
}

void ZHttpClient::Http2EndConnect() {
    m_h2->pending = false;
    m_h2->host.Clear();
    m_h2->port = 0;
    ZHttp2Waiter* waiter = m_h2->connectWaiters;
    // Detached before anyone is woken, so a coroutine that waits again joins a fresh list.
    m_h2->connectWaiters = nullptr;
    for (ZHttp2Waiter* next = nullptr; waiter; waiter = next) {
        next = waiter->next;
        waiter->next = nullptr;
        ZHttp2Wake(waiter);
    }
}

bool ZHttpClient::Http2AdoptCurrent(ZTlsConnection* tls, const ZHttpUrl& url,
                                    const ZString& settings) {
    ZHttp2Session* session = ZHttpNew<ZHttp2Session>();
    if (!session || !session->Start()) {
        ZHttpDelete(session);
        return false;
    }
    m_tls = tls;
    m_http2 = session;
    m_tlsHost = url.host;
    m_tlsPort = url.port;
    m_tlsSettings = settings;
    // Http2FailAll reads this flag, and data from an earlier connection must not count for the new
    // one.
    m_h2->queue.bytesReceived = false;
    return true;
}

void ZHttpClient::Http2AfterCurrent(bool ok, bool h2ok) {
    if (ok && h2ok && m_http2 && !m_http2->IsDead()) return;
    // Other requests may still be running on the connection, so a failure here does not close it
    // under them.
    if (!Http2Busy()) CloseConnection();
}
