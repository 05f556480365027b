// One HTTP/2 request in flight, the queue of requests on one connection,
// and the record through which a coroutine waits for its requests.
// Plain records owned by the calls that build them (on their stacks); a
// request is in at most one queue, and leaves it when it finishes.
#pragma once

#include "ZHttpBuffer.h"
#include "ZString.h"

#include <cstdint>

struct ZAsyncWait;
struct ZHttpResponse;

// The coroutine of one call and how many of its requests are not done.
struct ZHttp2Waiter {
    ZAsyncWait* wait = nullptr; // set while the coroutine sleeps
    int32_t unfinished = 0;
    int32_t total = 0;
    ZHttp2Waiter* next = nullptr; // in a list of coroutines waiting for a connect
};

struct ZHttp2Request {
    ZString method;
    ZString host;
    uint16_t port = 0;
    ZString path;
    const uint8_t* body = nullptr; // not owned
    int32_t bodyLength = 0;
    ZString contentType;
    ZString userAgent;
    ZString extraHeaders;              // whole lines, CRLF-ended
    ZString cookie;                    // the Cookie value for a secure request
    ZHttpResponse* response = nullptr; // not owned
    int64_t startMs = 0;
    int64_t bodySentMs = 0;
    ZHttp2Waiter* waiter = nullptr;
    uint32_t streamId = 0; // 0: not opened
    int32_t bodyBytesSent = 0;
    bool bodySent = false;
    ZHttpBuffer headerText; // name ": " value CRLF per line
    ZHttpBuffer bodyBuffer;
    int64_t bodyBytesReceived = 0;
    int32_t status = -1;
    bool headersReceived = false;
    bool streaming = false; // the body goes to the client's body callback
    bool aborted = false;
    bool ended = false; // END_STREAM seen
    bool done = false;
    bool ok = false;
    int32_t errorCode = 0;
    // Refused by a graceful GOAWAY before the server saw it: safe to retry.
    bool unseen = false;
    ZHttp2Request* next = nullptr;

    ZHttp2Request() = default;
    // Wipes the extra lines and the cookie.
    ~ZHttp2Request();
    ZHttp2Request(const ZHttp2Request&) = delete;
    ZHttp2Request& operator=(const ZHttp2Request&) = delete;

    bool HasBody() const { return body && bodyLength > 0; }
};

// Requests on one connection, oldest first, and who is using it.
struct ZHttp2Queue {
    ZHttp2Request* head = nullptr;
    ZHttp2Request* tail = nullptr;
    bool driving = false;       // a coroutine reads the connection
    bool pumping = false;       // a coroutine writes to it
    bool flushing = false;      // a coroutine writes all that is queued in this loop turn
    bool bytesReceived = false; // anything arrived on the connection

    void Append(ZHttp2Request* request);
    void Remove(ZHttp2Request* request);
    ZHttp2Request* Find(uint32_t streamId) const;
};

// The client's HTTP/2 state shared by its coroutines: a connect in
// progress to one origin (others wait for it instead of making their own),
// and the queue of the current connection.
struct ZHttp2Shared {
    bool pending = false;
    ZString host;
    uint16_t port = 0;
    ZHttp2Waiter* connectWaiters = nullptr;
    ZHttp2Queue queue;

    // Another coroutine connects, reads, is about to write or has requests
    // queued.
    bool Busy() const { return pending || queue.driving || queue.flushing || queue.head; }
};
