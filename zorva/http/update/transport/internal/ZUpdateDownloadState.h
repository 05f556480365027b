// The state of one DownloadEx call, on the caller's stack; the client's
// head and body callbacks work on it.
#pragma once

#include "ZString.h"
#include "ZUpdateTransport.h"

#include <cstdint>

class ZEventLoop;
struct ZHttpResponse;

struct ZUpdateDownloadState {
    static constexpr int32_t kBufferSize = 262144;

    const char* url;
    const char* path;
    int64_t resumeOffset; // negative taken as 0
    int64_t maxBytes;     // <= 0: no limit
    ZString ifRange;
    ZString etag;
    int64_t total = -1;
    ZUpdateTransport::ProgressFn progress;
    void* progressUser;
    int32_t timeoutMs;
    ZString userAgent;
    bool allowHttp;
    int32_t status = -1;
    int32_t fd = -1;
    int64_t startOffset = 0; // where this response's bytes go in the file
    int64_t written = 0;     // bytes written after startOffset
    bool failed = false;
    bool headSeen = false;
    bool aborted = false;
    uint8_t* buffer = nullptr;
    int32_t fill = 0;
    ZString error;

    static bool OnHead(const ZHttpResponse* response, void* self);
    static bool OnBody(const uint8_t* data, int32_t length, void* self);
    // Writes the buffered bytes; false (failed flag set) when that fails.
    bool Flush();
    // Flushes, syncs and closes the file.
    void Finish();
    // Sets the outcome in status and error after the request.
    void Conclude(bool requestOk, bool truncated);

private:
    bool Abort(const char* text);
    bool Fail(const char* text);
    bool OpenFile(bool truncate);
    bool CheckPartial(const ZHttpResponse* response);
};

void ZUpdateDownloadCoroutine(ZEventLoop* loop, void* state);
