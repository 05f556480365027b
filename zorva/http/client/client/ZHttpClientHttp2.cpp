// HTTP/2 requests: building one as a stream, opening streams within the
// peer's limit, and writing the session's frames to the connection.
#include "ZAlloc.h"
#include "ZHttp2Request.h"
#include "ZHttp2RequestHeaders.h"
#include "ZHttp2Session.h"
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpUrl.h"
#include "ZNetError.h"
#include "ZTime.h"
#include "ZTlsConnection.h"

#include <cstring>

namespace {

// Runs a request over an HTTP/2 connection and moves the session's output onto TLS. Http2Request
// keeps the request on its own stack, picks the shared session or a temporary one, and hands both
// to Http2Drive, which returns once the request is done. Http2Pump alternates between
// Http2SendPending, which opens streams and feeds bodies to the session, and TakeOutput, whose
// frames go out through WriteAll. The queue's pumping flag keeps a single writer per queue,
// because a write can let other coroutines run.
constexpr int32_t kWritePiece = 16384;
constexpr uint32_t kMaxOpenStreams = 16;
// A write after the writing request's deadline (window updates, another
// request's frames): the connection is shared, so it is cut only when the
// server takes nothing for this long.
constexpr uint32_t kLateWriteMs = 1000;

// 0, or the result code of the failed write.
int32_t WriteAll(ZTlsConnection* tls, const uint8_t* data, int32_t length,
                 const ZNetDeadline& deadline) {
    // A piece has to be taken whole: a time-out keeps its own code and any other count is a failed
    // send. 40000 bytes go out as 16384, 16384 and 7232; a length of zero writes nothing and
    // succeeds.
    for (int32_t at = 0; at < length;) {
        int32_t piece = length - at < kWritePiece ? length - at : kWritePiece;
        uint32_t waitMs = 0;
        if (!deadline.NextWait(&waitMs)) waitMs = kLateWriteMs;
        int32_t written = tls->Write(data + at, piece, waitMs);
        if (written == kZNetErrTimedOut) return kZNetResultTimedOut;
        if (written != piece) return kZNetResultSendFailed;
        at += piece;
    }
    return kZNetResultOk;
}

} // namespace

bool ZHttpClient::Http2Request(ZTlsConnection* tls, const char* method, const ZHttpUrl& url,
                               const uint8_t* body, int32_t length, const char* contentType,
                               ZHttpResponse* response, const ZNetDeadline& deadline) {
    // The shared queue belongs to m_http2, so it is used only when tls is the current connection.
    // Any other connection gets a session and a queue that last for this call.
    bool current = tls == m_tls && m_http2 && m_h2;
    ZHttp2Session* session = current ? m_http2 : ZHttpNew<ZHttp2Session>();
    if (!session) return SetErrorOnce(kZNetResultOutOfMemory), false;
    if (!current && !session->Start()) {
        ZHttpDelete(session);
        return SetErrorOnce(kZNetResultSendFailed), false;
    }
    ZHttp2Queue local;
    // The queue links to this stack object, so it must be off the queue before this function
    // returns. Http2Drive ensures that by looping until its waiter has no unfinished request, and
    // Http2Finish does the removing.
    ZHttp2Request r;
    r.method.SetCString(method && *method ? method : "GET");
    r.host = url.host;
    r.port = url.port;
    r.path = url.target.IsEmpty() ? ZString::FromCString("/") : url.target;
    r.body = body;
    r.bodyLength = length;
    r.contentType.SetCString(contentType ? contentType : "");
    r.userAgent = userAgent;
    r.extraHeaders = extraHeaders;
    if (cookiesEnabled)
        r.cookie =
            cookies.BuildCookieHeader(url.host.CStr(), url.target.CStr(), true, ZTime::NowUnix());
    r.response = response;
    r.startMs = NowMs();
    ZHttp2Request* list[1] = {&r};
    bool ok = Http2Drive(tls, session, current ? &m_h2->queue : &local, list, 1, deadline);
    // Only Http2OnGoAway sets unseen, so this tells a request the server said it did not process
    // from one it may have acted on.
    m_http2Unseen = !ok && r.unseen;
    if (!current) ZHttpDelete(session);
    return ok;
}

// False means the request has already been finished and taken off the queue, so the caller must
// move on. Without a body the headers themselves end the stream, and the body counts as sent at
// once.
bool ZHttpClient::Http2OpenStream(ZHttp2Session* session, ZHttp2Queue* queue,
                                  ZHttp2Request* request) {
    ZHttp2Header headers[kZHttp2MaxRequestHeaders];
    int32_t count = 0;
    if (!ZHttp2BuildRequestHeaders(*request, headers, &count))
        return Http2Finish(queue, request, false, kZNetResultSendFailed), false;
    int32_t id = session->OpenStream(headers, count, !request->HasBody());
    // Cookies and extra headers can carry credentials, so the array is cleared whether or not the
    // stream opened.
    ZHttp2WipeHeaders(headers, count);
    if (id <= 0) return Http2Finish(queue, request, false, kZNetResultSendFailed), false;
    request->streamId = uint32_t(id);
    if (!request->HasBody()) {
        request->bodySent = true;
        request->bodySentMs = NowMs();
    }
    return true;
}

void ZHttpClient::Http2SendPending(ZHttp2Session* session, ZHttp2Queue* queue) {
    uint32_t limit = 1; // until the peer has told its own
    // The lower of the two limits wins: a peer that allows 100 streams gets 16, one that allows 8
    // gets 8, and one that allows 0 gets none.
    if (session->SettingsReceived())
        limit = session->PeerMaxConcurrentStreams() < kMaxOpenStreams
                    ? session->PeerMaxConcurrentStreams()
                    : kMaxOpenStreams;
    // After a GOAWAY no stream is opened, but the bodies of streams already open are still fed
    // below.
    bool mayOpen = !session->GoAwayReceived() && !session->IsDead();
    for (ZHttp2Request *r = queue->head, *next = nullptr; r; r = next) {
        // Read first, because a failed Http2OpenStream removes r from the queue.
        next = r->next;
        if (r->done) continue;
        if (r->streamId == 0) {
            // Later requests wait behind this one, in order.
            if (!mayOpen || uint32_t(session->ActiveStreamCount()) >= limit) {
                mayOpen = false;
                continue;
            }
            if (!Http2OpenStream(session, queue, r)) continue;
        }
        if (r->bodySent) continue;
        int32_t left = r->bodyLength - r->bodyBytesSent;
        // The session may accept less than it is offered. If it takes 65535 of 100000 bytes, the
        // remaining 34465 are offered on a later pass, starting at bodyBytesSent.
        uint32_t accepted =
            session->SendData(r->streamId, r->body + r->bodyBytesSent, uint32_t(left), true);
        r->bodyBytesSent += int32_t(accepted);
        bytesSent += accepted;
        if (r->bodyBytesSent == r->bodyLength && (accepted > 0 || left == 0)) {
            r->bodySent = true;
            r->bodySentMs = NowMs();
        }
    }
}

int32_t ZHttpClient::Http2Pump(ZTlsConnection* tls, ZHttp2Session* session, ZHttp2Queue* queue,
                               const ZNetDeadline& deadline) {
    if (queue->pumping) return kZNetResultOk; // that coroutine writes what is queued
    queue->pumping = true;
    // Small frames go out together, in records of at most 16 KiB.
    uint8_t* batch = static_cast<uint8_t*>(ZMalloc(kWritePiece));
    int32_t batched = 0;
    int32_t code = batch ? kZNetResultOk : kZNetResultSendFailed;
    while (code == kZNetResultOk) {
        Http2SendPending(session, queue);
        ZBytes chunk = session->TakeOutput();
        // The batch is written when nothing more is waiting or the next chunk would not fit. With
        // 9000 bytes batched, a chunk of 8000 would make 17000, so the 9000 go first and the 8000
        // start the next batch.
        if (batched > 0 && (chunk.Size() == 0 || batched + chunk.Size() > kWritePiece)) {
            code = WriteAll(tls, batch, batched, deadline);
            batched = 0;
        }
        if (code != kZNetResultOk || chunk.Size() == 0) break;
        // A chunk this large never fits the batch, so the step above has already emptied it and
        // the frames keep their order.
        if (chunk.Size() > kWritePiece) {
            code = WriteAll(tls, chunk.Data(), chunk.Size(), deadline);
        } else {
            memcpy(batch + batched, chunk.Data(), size_t(chunk.Size()));
            batched += chunk.Size();
        }
    }
    ZFree(batch);
    // Reached on failure too; a flag left set would turn every later pump of this queue into a
    // no-op.
    queue->pumping = false;
    return code;
}
