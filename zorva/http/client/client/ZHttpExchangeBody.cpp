/*
 * Takes a response body off the wire and either collects it in the response or hands it to the
 * body callback piece by piece. ReadBody settles whether there is a body and where it goes, feeds
 * the bytes ReadHead left in pending, then reads the wire until the length, the last chunk or the
 * close ends it. Plain and de-chunked bytes both go to BodySink, whose seen count drives the size
 * limit, the progress reports and the length check. ReadHead must have succeeded first, since
 * status, framing and pending come from it.
 */
#include "ZHttpExchange.h"

#include "ZHttpChunked.h"
#include "ZHttpThrottle.h"

#include <cstring>

namespace {

constexpr int32_t kReadPiece = 262144;
constexpr int64_t kMaxCollected = 0x7fffffff;

// Where body bytes go: the response (a buffer growing by doubling from
// 1024, to the exact size past 1 GiB) or the body callback.
struct BodySink {
    ZHttpClient* client;
    bool streaming;
    int64_t maxBody;
    ZBytes data;
    int64_t used = 0;
    int64_t seen = 0;
    bool aborted = false;
    bool overflow = false;

    // For a total of 5000 an empty buffer steps through 1024, 2048, 4096 and 8192. The cap keeps
    // the size within int32_t; a total above it returns false.
    bool Reserve(int64_t total) {
        if (total <= data.Size()) return true;
        int64_t grown = data.Size() < 1024 ? 1024 : data.Size();
        while (grown < total)
            grown = grown > (1 << 30) ? total : grown * 2;
        if (grown > kMaxCollected) grown = kMaxCollected;
        return total <= grown && data.Resize(int32_t(grown));
    }
    bool Append(const uint8_t* bytes, int32_t length) {
        seen += length;
        // Tested before delivery: with a limit of 100 and 90 bytes seen, a piece of 20 makes 110
        // and none of it reaches the callback. A limit of 0 or less switches the test off.
        if (maxBody > 0 && seen > maxBody) return overflow = true, false;
        if (streaming) {
            if (client->bodyCallback(bytes, length, client->callbackUser)) return true;
            return aborted = true, false;
        }
        if (used + length > kMaxCollected || !Reserve(used + length)) return overflow = true, false;
        memcpy(data.WritableData() + used, bytes, size_t(length));
        used += length;
        return true;
    }
    static bool Sink(const uint8_t* bytes, int32_t length, void* self) {
        return static_cast<BodySink*>(self)->Append(bytes, length);
    }
};

// These responses end with their head whatever length it declares, so a read for a body would wait
// for bytes that do not come.
bool NoBody(const char* method, int32_t status) {
    return strcmp(method, "HEAD") == 0 || (status >= 100 && status <= 199) || status == 204 ||
           status == 304;
}

} // namespace

bool ZHttpExchange::ReadBody() {
    if (NoBody(method, response->status)) return true;
    int32_t status = response->status;
    // A redirect with a location is collected even when a body callback is set, as long as
    // redirects are on, so neither callback sees it.
    bool followed = status >= 300 && status <= 399 && !response->location.IsEmpty() &&
                    client->maxRedirects >= 1;
    bool streaming = client->bodyCallback && !followed;
    if (streaming && client->headerCallback &&
        !client->headerCallback(response, client->callbackUser)) {
        aborted = true;
        return true;
    }
    BodySink sink{client, streaming, client->maxBodyBytes, ZBytes()};
    // -1 means the length is not known beforehand; chunked framing overrides a declared length.
    int64_t length = response->chunked ? -1 : response->contentLength;
    if (length >= 0 && client->maxBodyBytes > 0 && length > client->maxBodyBytes)
        return client->SetErrorOnce(kZNetResultReceiveFailed), false;
    if (length >= kMaxCollected + 1 && !streaming)
        return client->SetErrorOnce(kZNetResultReceiveFailed), false;
    // The declared length is only a hint for the first allocation, at most 1 MiB. A body of
    // 5,000,000 bytes starts there and doubles to 8 MiB as data really arrives.
    if (length > 0 && !streaming && !sink.Reserve(length < (1 << 20) ? length : (1 << 20)))
        return client->SetErrorOnce(kZNetResultReceiveFailed), false;
    ZHttpChunkedReader chunked(client->maxBodyBytes, client->headerLimit);
    ZBytes scratch;
    ZHttpThrottle throttle(client, client->downloadRateLimit);
    delimited = response->chunked || length >= 0;
    bool done = length == 0;
    auto feed = [&](const uint8_t* bytes, int32_t n) -> bool {
        if (response->chunked) {
            int32_t consumed = 0;
            ZHttpChunkedReader::Result r = chunked.Feed(bytes, n, BodySink::Sink, &sink, &consumed);
            done = r == ZHttpChunkedReader::kDone;
            return r >= 0;
        }
        // Bytes past the declared length are dropped: with length 10 and 8 seen, a piece of 5 is
        // cut to 2.
        if (length >= 0 && sink.seen + n > length) n = int32_t(length - sink.seen);
        bool ok = sink.Append(bytes, n);
        done = length >= 0 && sink.seen == length;
        return ok;
    };
    auto progress = [&]() {
        if (client->progressCallback)
            client->progressCallback(sink.seen, length, client->progressUser);
    };
    // These bytes came in with the head and precede anything still on the wire, so they must be
    // fed first. They may already complete the body, and then no read happens.
    if (pendingEnd > pendingStart && !done) {
        if (!feed(pending.Data() + pendingStart, pendingEnd - pendingStart)) goto failed;
        progress();
    }
    pending.Clear();
    while (!done) {
        if (scratch.Size() == 0 && !scratch.Alloc(kReadPiece))
            return client->SetErrorOnce(kZNetResultReceiveFailed), false;
        int32_t n = ReadCounted(scratch.WritableData(), kReadPiece, deadline);
        if (n > 0) {
            if (!feed(scratch.Data(), n)) goto failed;
            throttle.After(n);
            progress();
            continue;
        }
        if (n == 0 && length < 0 && !response->chunked) break; // the close ends it
        // Any other end (TLS: without close_notify) cuts the body short.
        if (n == kZNetErrTimedOut)
            client->SetErrorOnce(kZNetResultTimedOut);
        else if (n == 0 || n == -1) {
            response->truncated = 1;
            client->SetErrorOnce(kZNetResultBodyShort);
        } else
            client->SetErrorOnce(kZNetResultReceiveFailed);
        mustClose = true;
        // A collected body that was cut short is still handed over as far as it got, although the
        // call fails.
        if (!streaming) response->body = sink.data.Slice(0, int32_t(sink.used));
        return false;
    }
    if (!streaming) {
        // Doubling leaves spare room at the end, so the buffer is cut to the bytes really used.
        sink.data.Truncate(uint32_t(sink.used));
        if (sink.used == 0) sink.data.Clear();
        response->body = sink.data;
    }
    return true;
failed:
    // A callback that stops the transfer is not an error: the call returns true and aborted tells
    // the caller. Only framing and size failures set an error here.
    if (sink.aborted) {
        aborted = true;
        return true;
    }
    mustClose = true;
    client->SetErrorOnce(kZNetResultReceiveFailed);
    return false;
}
