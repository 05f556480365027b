// Driving HTTP/2 requests: one coroutine at a time reads the connection
// for every request queued on it; the others sleep until a request of
// theirs is done or the reader leaves.
#include "ZAlloc.h"
#include "ZHttp2Event.h"
#include "ZHttp2Frame.h"
#include "ZHttp2Request.h"
#include "ZHttp2Session.h"
#include "ZHttp2Wait.h"
#include "ZHttpClient.h"
#include "ZNetError.h"
#include "ZTlsConnection.h"

namespace {

constexpr int32_t kReadPiece = 16384;

bool Owns(const ZHttp2Request* r, const ZHttp2Waiter* waiter) {
    return r->waiter == waiter;
}

} // namespace

bool ZHttpClient::Http2Drive(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                             ZHttp2Request** requests, int32_t count,
                             const ZNetDeadline& deadline) {
    ZHttp2Waiter waiter;
    waiter.unfinished = waiter.total = count;
    for (int32_t i = 0; i < count; i++) {
        requests[i]->waiter = &waiter;
        queue->Append(requests[i]);
    }
    // The requests of the coroutines that run in this turn of the loop go
    // out together: the first of them writes for all once the others have
    // queued theirs.
    if (!queue->flushing) {
        bool shared = m_h2 && queue == &m_h2->queue;
        queue->flushing = shared;
        if (shared) ZHttp2Yield(m_loop);
        queue->flushing = false;
        if (int32_t code = Http2Pump(tls, session, queue, deadline))
            Http2Abandon(tls, session, queue, kZHttp2InternalError, code, deadline);
    }
    while (waiter.unfinished > 0) {
        if (!queue->driving) {
            Http2ReadAsDriver(tls, session, queue, &waiter, deadline);
            continue;
        }
        // Another coroutine reads; this one's requests still end by its own
        // deadline.
        int32_t slept = ZHttp2Sleep(m_loop, &waiter, deadline);
        if (slept != kZNetResultOk) Http2Withdraw(session, queue, &waiter, slept);
    }
    int32_t firstCode = 0;
    bool allOk = true;
    for (int32_t i = 0; i < count; i++) {
        if (requests[i]->ok) continue;
        allOk = false;
        if (firstCode == 0) firstCode = requests[i]->errorCode;
    }
    if (!allOk) SetErrorOnce(firstCode ? firstCode : kZNetResultReceiveFailed);
    return allOk;
}

void ZHttpClient::Http2ReadAsDriver(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                                    const ZHttp2Waiter* waiter, const ZNetDeadline& deadline) {
    queue->driving = true;
    uint8_t* buffer = static_cast<uint8_t*>(ZMalloc(kReadPiece));
    if (!buffer) Http2FailAll(queue, kZNetResultOutOfMemory);
    ZHttp2Event event;
    while (buffer && waiter->unfinished > 0 && queue->head) {
        uint32_t waitMs = 0;
        int32_t n =
            deadline.NextWait(&waitMs) ? tls->Read(buffer, kReadPiece, waitMs) : kZNetErrTimedOut;
        if (n == kZNetErrCancelled || n == kZNetErrTimedOut) {
            // Only this coroutine gives up; the connection serves the others
            // (a record cut short by the time-out stays in the input).
            Http2Withdraw(session, queue, waiter,
                          n == kZNetErrTimedOut ? kZNetResultTimedOut : kZNetResultCouldNotConnect);
            break;
        }
        if (n <= 0) {
            int32_t code = n == 0 || n == -1 ? 0 // the end of the stream
                                             : kZNetResultReceiveFailed;
            Http2Abandon(tls, session, queue, kZHttp2InternalError, code, deadline);
            break;
        }
        queue->bytesReceived = true;
        m_bytesReceived = true;
        bool fed = session->Feed(buffer, uint32_t(n));
        while (session->NextEvent(&event))
            Http2Dispatch(session, queue, event);
        if (!fed) {
            Http2Abandon(tls, session, queue, kZHttp2ProtocolError, kZNetResultReceiveFailed,
                         deadline);
            break;
        }
        // Window updates, acknowledgements, streams that may open now, bodies.
        if (int32_t code = Http2Pump(tls, session, queue, deadline)) {
            Http2Abandon(tls, session, queue, kZHttp2InternalError, code, deadline);
            break;
        }
    }
    ZFree(buffer);
    queue->driving = false;
    for (ZHttp2Request* r = queue->head; r; r = r->next) {
        if (!Owns(r, waiter) && r->waiter->wait) {
            ZHttp2Wake(r->waiter); // it reads next
            break;
        }
    }
}

void ZHttpClient::Http2Abandon(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                               int32_t goAwayCode, int32_t failCode, const ZNetDeadline& deadline) {
    session->GoAway(goAwayCode, "");
    Http2FailAll(queue, failCode);
    Http2Pump(tls, session, queue, deadline); // the GOAWAY, if the connection still takes it
}

void ZHttpClient::Http2Withdraw(ZHttp2Session* session, ZHttp2Queue* queue,
                                const ZHttp2Waiter* waiter, int32_t code) {
    for (ZHttp2Request *r = queue->head, *next = nullptr; r; r = next) {
        next = r->next;
        if (!Owns(r, waiter)) continue;
        if (r->streamId != 0 && !r->ended) session->ResetStream(r->streamId, kZHttp2Cancel);
        Http2Finish(queue, r, false, code);
    }
}
