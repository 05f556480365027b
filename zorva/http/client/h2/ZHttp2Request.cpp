/*
 * Wipes a request's credentials when it goes away and links requests through their own next field,
 * so queueing allocates nothing. A request must therefore be removed before it is destroyed.
 */
#include "ZHttp2Request.h"

ZHttp2Request::~ZHttp2Request() {
    extraHeaders.SecureClear();
    cookie.SecureClear();
}

void ZHttp2Queue::Append(ZHttp2Request* request) {
    request->next = nullptr;
    if (tail)
        tail->next = request;
    else
        head = request;
    tail = request;
}

void ZHttp2Queue::Remove(ZHttp2Request* request) {
    ZHttp2Request* previous = nullptr;
    for (ZHttp2Request* r = head; r; previous = r, r = r->next) {
        if (r != request) continue;
        (previous ? previous->next : head) = r->next;
        // Removing the last request moves tail back; for a sole request previous is null, so head
        // and tail both end up null.
        if (tail == r) tail = previous;
        r->next = nullptr;
        return;
    }
}

// Stream 0 never matches, because all requests that are not opened yet carry it.
ZHttp2Request* ZHttp2Queue::Find(uint32_t streamId) const {
    for (ZHttp2Request* r = head; r; r = r->next)
        if (r->streamId == streamId && streamId != 0) return r;
    return nullptr;
}
