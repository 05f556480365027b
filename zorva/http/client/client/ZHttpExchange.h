// One HTTP/1.1 exchange on a connected wire: writes the request head and
// body, reads the response head (after any interim responses) and the body,
// and decides whether the connection may be kept. Shared by the plain, TLS
// and TLS-proxy routines; `kind` selects their head template and limits.
#pragma once

#include "ZHttpClient.h"
#include "ZHttpRequestHead.h"
#include "ZHttpUrl.h"
#include "ZHttpWire.h"

struct ZHttpExchange {
    ZHttpClient* client = nullptr;
    int32_t kind = kZHttpHeadPlain;
    ZHttpWire wire;
    ZHttpResponse* response = nullptr;
    const char* method = "";
    ZNetDeadline deadline; // the request's
    int64_t startMs = 0;
    int64_t sentMs = 0;
    bool mustClose = false;
    bool aborted = false;
    bool delimited = true;
    // Response head bytes beyond the head: the body's first bytes.
    ZBytes pending;
    int32_t pendingStart = 0;
    int32_t pendingEnd = 0;

    bool Send(const uint8_t* head, int32_t headLength, const uint8_t* body, int32_t length,
              ZHttpClient::UploadCallback upload, void* uploadUser, bool expect, bool* skipBody);
    // Status of the first complete head in the leftover bytes: 0 on
    // time-out (waitMs, or the request's deadline), negative on failure.
    int32_t AwaitContinue(uint32_t waitMs);
    bool ReadHead();
    bool ReadBody();

private:
    bool SendBuffer(const uint8_t* body, int32_t length);
    bool SendUpload(ZHttpClient::UploadCallback upload, void* user, int64_t size);
    bool SendChunkedUpload(ZHttpClient::UploadCallback upload, void* user);
    bool WriteCounted(const void* data, int32_t length);
    // Reads within `wait` (-2 once it has passed), counting the bytes.
    int32_t ReadCounted(void* buffer, int32_t length, const ZNetDeadline& wait);
    bool ParseHead(const char* head, int32_t length);
    bool TakeFinalHead(ZBytes* buffer, int32_t* used, int32_t* headEnd);
    void FailRead(int32_t result, bool bodyStarted);
};
