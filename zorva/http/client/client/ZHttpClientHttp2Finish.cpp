// The end of an HTTP/2 request: its response filled in, its caller woken.
#include "ZHttp2Request.h"
#include "ZHttp2Wait.h"
#include "ZHttpClient.h"
#include "ZHttpUrl.h"

#include <cstring>

namespace {

// Ends a request once, as success or failure, and settles its response. Http2Finish takes it off
// the queue, checks the body's length, records and decodes a success, and counts down the caller's
// waiter. Http2FailAll repeats this on the queue's head and relies on that removal to come to an
// end. HasNoBody picks out responses whose Content-Length says nothing about the bytes received.
bool HasNoBody(const ZHttp2Request* r) {
    int32_t s = r->status;
    return r->method.Compare("HEAD") == 0 || (s >= 100 && s <= 199) || s == 204 || s == 304;
}

} // namespace

void ZHttpClient::Http2Finish(ZHttp2Queue* queue, ZHttp2Request* r, bool ok, int32_t errorCode) {
    if (r->done) return;
    queue->Remove(r);
    r->done = true;
    ZHttpResponse* response = r->response;
    response->version.SetCString("2");
    if (ok && !r->streaming) response->body = ZHttpBuffer::Take(&r->bodyBuffer);
    // Compared before DecodeBody, because Content-Length counts the bytes as transferred. 480
    // bytes of an announced 500 turn success into failure, with the partial body left in the
    // response; a body cut by a callback is exempt.
    if (ok && !HasNoBody(r) && !r->aborted && response->contentLength >= 0 &&
        r->bodyBytesReceived != response->contentLength) {
        response->truncated = 1;
        ok = false, errorCode = kZNetResultBodyShort;
    }
    if (ok) {
        response->headers =
            ZString::FromData((const char*)r->headerText.Data(), r->headerText.length);
        bytesReceived += uint64_t(r->bodyBytesReceived);
        ZHttpUrl url;
        url.https = true;
        url.host = r->host;
        url.port = r->port;
        url.target = r->path;
        RecordAfterResponse(url, true, true, response);
        if (!r->streaming) DecodeBody(response);
        if (r->bodySent)
            response->timings[kZHttpTimeRequestSent] = int32_t(r->bodySentMs - r->startMs);
    }
    response->timings[kZHttpTimeTotal] = int32_t(NowMs() - r->startMs);
    r->ok = ok;
    r->errorCode = ok ? 0 : errorCode;
    // A caller with several requests is woken only when the last of them ends.
    if (--r->waiter->unfinished == 0) ZHttp2Wake(r->waiter);
}

void ZHttpClient::Http2FailAll(ZHttp2Queue* queue, int32_t errorCode) {
    while (ZHttp2Request* r = queue->head) {
        int32_t code = errorCode;
        // Zero stands for a connection that simply ended. "Nothing received" is reported only if
        // neither the queue nor this request has had any data.
        if (code == 0)
            code = queue->bytesReceived || r->headersReceived ? kZNetResultReceiveFailed
                                                              : kZNetResultNothingReceived;
        Http2Finish(queue, r, false, code);
    }
}
