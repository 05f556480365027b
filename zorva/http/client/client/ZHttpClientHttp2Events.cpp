// What the session reports, handed to the requests it concerns.
#include "ZHttp2Event.h"
#include "ZHttp2Frame.h"
#include "ZHttp2Request.h"
#include "ZHttp2Session.h"
#include "ZHttpClient.h"
#include "ZHttpResponseHead.h"

#include <cstring>

namespace {

// Applies what the session reports to the queued requests. Http2Dispatch finds the request by
// stream id, lets Http2OnHeaders or Http2OnData update it, and then decides whether the response
// is complete. Those handlers may finish the request themselves, so its done flag is checked again
// after them. A request goes to Http2Finish as a success only with a final head and either the end
// of its stream or a callback that wants no more. A GOAWAY concerns the whole queue and is handled
// apart.
bool ParseStatus(const ZString& text, int32_t* status) {
    // Exactly three digits are accepted, and *status is left alone otherwise. "204" builds up as
    // 2, 20, 204.
    if (text.Length() != 3) return false;
    int32_t value = 0;
    for (int32_t i = 0; i < 3; i++) {
        char c = text.CStr()[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *status = value;
    return true;
}

// Writes the field as an HTTP/1 style line, so that the common header parser can read the
// collected text. On failure part of a line may remain; the caller then fails the request.
bool AppendLine(ZHttpBuffer* text, const ZHttp2Header& h) {
    return ZHttpBuffer::Append(text, h.name.CStr(), h.name.Length()) &&
           ZHttpBuffer::Append(text, ": ", 2) &&
           ZHttpBuffer::Append(text, h.value.CStr(), h.value.Length()) &&
           ZHttpBuffer::Append(text, "\r\n", 2);
}

} // namespace

void ZHttpClient::Http2Dispatch(ZHttp2Session* session, ZHttp2Queue* queue,
                                const ZHttp2Event& event) {
    if (event.kind == kZHttp2EventGoAway) return Http2OnGoAway(queue, event);
    ZHttp2Request* r = queue->Find(uint32_t(event.streamId));
    // Frames can still arrive for a stream whose request was withdrawn or finished; nobody is left
    // to take them.
    if (!r || r->done) return;
    switch (event.kind) {
    case kZHttp2EventHeaders:
        Http2OnHeaders(session, queue, r, event);
        break;
    case kZHttp2EventData:
        Http2OnData(session, queue, r, event);
        break;
    case kZHttp2EventStreamClosed:
        // A close with a nonzero code fails the request even after a complete head, since the body
        // may be cut. Without a final head even a clean close is a failure.
        if (event.value == 0) r->ended = true;
        Http2Finish(queue, r, event.value == 0 && r->headersReceived && r->status >= 0,
                    kZNetResultReceiveFailed);
        return;
    default:
        return; // pushed requests are not taken
    }
    if (r->done) return;
    // A callback refused the rest, so the server is told to stop. Setting ended keeps the stream
    // from being reset again.
    if (r->aborted && !r->ended) {
        session->ResetStream(r->streamId, kZHttp2Cancel);
        r->ended = true;
    }
    if (event.endStream) r->ended = true;
    if (!r->headersReceived || r->status < 0 || !(r->ended || r->aborted)) return;
    // A server may answer before taking the whole body; the rest is not sent.
    if (!r->bodySent && !r->aborted) session->ResetStream(r->streamId, kZHttp2Cancel);
    Http2Finish(queue, r, true, 0);
}

// Collects the regular fields in headerText and the status apart from them; pseudo-headers other
// than :status are dropped. headersReceived is set only for a final head that parsed, so an
// interim block leaves the request ready for the next one.
void ZHttpClient::Http2OnHeaders(ZHttp2Session* session, ZHttp2Queue* queue, ZHttp2Request* r,
                                 const ZHttp2Event& event) {
    if (r->headersReceived) return; // trailers count only for END_STREAM
    int32_t status = -1;
    for (uint32_t i = 0; i < event.headerCount; i++) {
        const ZHttp2Header& h = event.headers[i];
        if (h.name.Compare(":status") == 0) {
            if (!ParseStatus(h.value, &status)) status = -1;
        } else if (h.name.Length() > 0 && h.name.CStr()[0] != ':' &&
                   !AppendLine(&r->headerText, h)) {
            session->ResetStream(r->streamId, kZHttp2Cancel);
            return Http2Finish(queue, r, false, kZNetResultOutOfMemory);
        }
    }
    // With a 103 followed by a 200, the fields of the 103 are discarded and the 200 becomes the
    // head. A 1xx that ends the stream has no successor and is kept as the response.
    if (status >= 100 && status <= 199 && !event.endStream) {
        r->headerText.length = 0; // interim: the final head follows
        return;
    }
    if (status < 0) return; // no response: only END_STREAM counts
    ZHttpResponse* response = r->response;
    response->status = status;
    response->version.SetCString("2");
    response->headers = ZString::FromData((const char*)r->headerText.Data(), r->headerText.length);
    bool malformed = false;
    ZHttpParseResponseHeadersCapped(response->headers.CStr(), response->headers.Length(), response,
                                    &malformed, ZHttpResponse::kMaxLocationTls);
    if (malformed) {
        if (!event.endStream) session->ResetStream(r->streamId, kZHttp2ProtocolError);
        return Http2Finish(queue, r, false, kZNetResultHttpsOnly);
    }
    r->status = status;
    r->headersReceived = true;
    response->timings[kZHttpTimeFirstByte] = int32_t(NowMs() - r->startMs);
    // A redirect that will be followed must not reach the body callback. A 301 with a location
    // counts as followed when maxRedirects is 1, but is delivered like any other response when it
    // is 0.
    bool followed =
        status >= 300 && status <= 399 && !response->location.IsEmpty() && maxRedirects >= 1;
    // The callback is not told which request a piece belongs to, so a caller with several requests
    // gets buffered bodies instead.
    r->streaming = bodyCallback && !followed && r->waiter->total == 1;
    if (r->streaming && headerCallback && !headerCallback(response, callbackUser))
        r->aborted = true;
}

void ZHttpClient::Http2OnData(ZHttp2Session* session, ZHttp2Queue* queue, ZHttp2Request* r,
                              const ZHttp2Event& event) {
    int32_t n = event.data.Size();
    if (n == 0 || r->aborted) return;
    int64_t total = r->bodyBytesReceived + n;
    // Checked before anything is stored or delivered; zero or less means no limit. With a limit of
    // 1000 and 900 received, a piece of 101 is refused whole.
    bool fits = maxBodyBytes <= 0 || total <= maxBodyBytes;
    if (fits && r->streaming) {
        r->bodyBytesReceived = total;
        if (!bodyCallback(event.data.Data(), n, callbackUser)) r->aborted = true;
    } else if (fits && ZHttpBuffer::Append(&r->bodyBuffer, event.data.Data(), n)) {
        r->bodyBytesReceived = total;
    } else {
        session->ResetStream(r->streamId, kZHttp2Cancel);
        return Http2Finish(queue, r, false, kZNetResultReceiveFailed);
    }
    if (progressCallback) progressCallback(total, r->response->contentLength, progressUser);
}

// The event's stream id is the last one the server took. With streams 1, 3 and 5 open, last 3 and
// code 0, stream 5 and the unopened requests fail as unseen while 1 and 3 run on. With a nonzero
// code all of them fail and none is marked unseen.
void ZHttpClient::Http2OnGoAway(ZHttp2Queue* queue, const ZHttp2Event& event) {
    uint32_t last = uint32_t(event.streamId);
    for (ZHttp2Request *r = queue->head, *next = nullptr; r; r = next) {
        next = r->next;
        if (r->done) continue;
        // A graceful GOAWAY lets the streams the server took run to their end.
        bool unseen = r->streamId == 0 || r->streamId > last;
        if (event.value != 0 || unseen) {
            r->unseen = event.value == 0;
            Http2Finish(queue, r, false, kZNetResultReceiveFailed);
        }
    }
}
