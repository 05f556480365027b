/*
 * Sends one request: the head, an optional wait for the server's go-ahead, then the body from
 * memory, from a callback of known size or from a callback in chunks. All bytes go through
 * WriteCounted, which holds them to the request's deadline and sets the error on failure. The body
 * senders work in pieces so that the upload throttle can act after each one. Send stores the time
 * it finished in sentMs, from which the reading side works out the server's wait.
 */
#include "ZHttpExchange.h"

#include "ZHttpThrottle.h"

#include <cstdio>

// Only complete writes are added to bytesSent; a partial write counts as a failure and adds
// nothing.
bool ZHttpExchange::WriteCounted(const void* data, int32_t length) {
    int32_t written = wire.WriteAll(data, length, deadline);
    if (written != length) {
        // A server that stops reading ends the request by its deadline.
        client->SetErrorOnce(written == kZNetErrTimedOut ? kZNetResultTimedOut
                                                         : kZNetResultSendFailed);
        return false;
    }
    client->bytesSent += uint64_t(length);
    return true;
}

bool ZHttpExchange::SendBuffer(const uint8_t* body, int32_t length) {
    if (client->traceCallback) client->traceCallback(false, body, length, client->traceUser);
    ZHttpThrottle throttle(client, client->uploadRateLimit);
    for (int32_t at = 0; at < length;) {
        // A body of 40000 bytes goes out as 16384, 16384 and 7232.
        int32_t piece = length - at < 16384 ? length - at : 16384;
        if (!WriteCounted(body + at, piece)) return false;
        at += piece;
        throttle.After(piece);
    }
    return true;
}

bool ZHttpExchange::SendUpload(ZHttpClient::UploadCallback upload, void* user, int64_t size) {
    uint8_t buffer[16384];
    ZHttpThrottle throttle(client, client->uploadRateLimit);
    for (int64_t remaining = size; remaining > 0;) {
        int32_t ask = remaining < 16384 ? int32_t(remaining) : 16384;
        int32_t got = upload(buffer, ask, user);
        // The body must reach exactly the given size, so a callback that ends early is a failure
        // here, unlike in SendChunkedUpload, where 0 is the normal end.
        if (got < 1) return client->SetErrorOnce(kZNetResultSendFailed), false;
        int32_t n = got < ask ? got : ask;
        if (!WriteCounted(buffer, n)) return false;
        remaining -= n;
        throttle.After(n);
    }
    return true;
}

bool ZHttpExchange::SendChunkedUpload(ZHttpClient::UploadCallback upload, void* user) {
    int32_t ask = kind == kZHttpHeadPlain ? 4096 : 8192;
    // The 10 bytes in front hold the size line and the rest the closing CRLF. The longest line,
    // for 8192 bytes, is "2000" and CRLF, 6 bytes.
    uint8_t buffer[8192 + 16];
    ZHttpThrottle throttle(client, client->uploadRateLimit);
    for (;;) {
        int32_t n = upload(buffer + 10, ask, user);
        if (n < 0) return client->SetErrorOnce(kZNetResultSendFailed), false;
        // A chunk of size zero ends the body, so it is written only when the callback has no more
        // data.
        if (n == 0) return WriteCounted("0\r\n\r\n", 5);
        if (n > ask) n = ask;
        char size[12];
        int32_t s = snprintf(size, sizeof size, "%x\r\n", unsigned(n));
        // The size line goes right before the data, so one write carries both.
        uint8_t* start = buffer + 10 - s;
        for (int32_t i = 0; i < s; i++)
            start[i] = uint8_t(size[i]);
        buffer[10 + n] = '\r';
        buffer[11 + n] = '\n';
        // With 4096 bytes of data the size line takes 6, so start is buffer + 4 and the write is
        // 4104 bytes long.
        if (!WriteCounted(start, s + n + 2)) return false;
        throttle.After(n);
    }
}

bool ZHttpExchange::Send(const uint8_t* head, int32_t headLength, const uint8_t* body,
                         int32_t length, ZHttpClient::UploadCallback upload, void* uploadUser,
                         bool expect, bool* skipBody) {
    response->timings[kZHttpTimeRequestSent] = int32_t(client->NowMs() - startMs);
    if (client->traceCallback && kind != kZHttpHeadTlsProxy)
        client->traceCallback(true, head, headLength, client->traceUser);
    if (!WriteCounted(head, headLength)) return false;
    *skipBody = false;
    // Without an answer in time the status is 0 and the body is sent anyway, as it is after an
    // interim status such as 100. A wait setting of 0 or less means 1000 ms.
    if (expect) {
        int32_t status =
            AwaitContinue(client->continueWaitMs > 0 ? uint32_t(client->continueWaitMs) : 1000);
        if (status < 0) return FailRead(status, false), false;
        // A final answer instead of 100: the body is not sent, and the
        // connection cannot carry another request.
        *skipBody = status >= 200;
        if (*skipBody) mustClose = true;
    }
    if (*skipBody) return true;
    bool ok = true;
    // A size of 0 or more selects the exact upload, a negative one the chunked upload. A callback
    // takes precedence over a body in memory.
    if (upload && client->m_uploadSize >= 0)
        ok = SendUpload(upload, uploadUser, client->m_uploadSize);
    else if (upload)
        ok = SendChunkedUpload(upload, uploadUser);
    else if (body && length > 0)
        ok = SendBuffer(body, length);
    sentMs = client->NowMs();
    return ok;
}
