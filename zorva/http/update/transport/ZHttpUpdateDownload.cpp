/*
 * Runs one file download and reports its HTTP status, or -1 on failure. DownloadEx checks its
 * arguments, fills a state object on its own stack and runs the coroutine on a private loop. The
 * coroutine hands that state to the client, whose callbacks open and write the file while the
 * response arrives. Once the loop has ended, DownloadEx copies etag, total, error and status out
 * of the state.
 */
#include "ZHttpClient.h"
#include "ZHttpResponse.h"
#include "ZHttpUpdateTransport.h"
#include "ZIsHttpsUrl.h"
#include "ZUpdateDownloadState.h"
#include "ZUpdatePrivateLoop.h"

#include "ZAlloc.h"

void ZUpdateDownloadCoroutine(ZEventLoop* loop, void* arg) {
    ZUpdateDownloadState* s = static_cast<ZUpdateDownloadState*>(arg);
    ZHttpClient client(loop);
    client.SetUserAgent(s->userAgent.IsEmpty() ? ZHttpUpdateTransport::kDefaultUserAgent
                                               : s->userAgent.CStr());
    client.httpsOnly = !s->allowHttp;
    client.headerCallback = ZUpdateDownloadState::OnHead;
    client.bodyCallback = ZUpdateDownloadState::OnBody;
    client.callbackUser = s;
    // Offset 100 gives "Range: bytes=100-". If-Range goes only with a range: if the file has
    // changed, the server answers 200 with the whole file, and the state then rewrites it from the
    // start.
    if (s->resumeOffset > 0) {
        ZString line;
        ZString::Format(line, "Range: bytes=%lld-", (long long)s->resumeOffset);
        client.AddHeader(line.CStr());
        if (!s->ifRange.IsEmpty()) {
            ZString::Format(line, "If-Range: %s", s->ifRange.CStr());
            client.AddHeader(line.CStr());
        }
    }
    ZHttpResponse response;
    bool ok = client.Get(s->url, &response, s->timeoutMs);
    if (ok && !s->headSeen) s->status = response.status;
    // Finish must come first: its last write or sync can fail, and Conclude turns that into status
    // -1.
    s->Finish();
    s->Conclude(ok, response.truncated != 0);
}

int32_t ZHttpUpdateTransport::DownloadEx(const char* url, const char* path, int64_t resumeOffset,
                                         const char* ifRange, int64_t maxBytesAllowed,
                                         ZString& outEtag, int64_t* outTotal, ProgressFn progress,
                                         void* user) {
    outEtag.Clear();
    if (outTotal) *outTotal = -1;
    m_lastError.Clear();
    // Missing arguments, like a failed allocation below, give -1 with an empty error text.
    if (!url || !url[0] || !path || !path[0]) return -1;
    if (!allowHttp && !ZIsHttpsUrl(url)) {
        m_lastError.AssignCString("https required");
        return -1;
    }
    ZUpdateDownloadState state;
    state.buffer = static_cast<uint8_t*>(ZMalloc(ZUpdateDownloadState::kBufferSize));
    if (!state.buffer) return -1;
    state.url = url;
    state.path = path;
    state.resumeOffset = resumeOffset < 0 ? 0 : resumeOffset;
    state.maxBytes = maxBytesAllowed;
    state.ifRange = ZString::FromCString(ifRange);
    state.progress = progress;
    state.progressUser = user;
    state.timeoutMs = downloadTimeoutMs;
    state.userAgent = userAgent;
    state.allowHttp = allowHttp;
    bool ran = ZUpdateRunOnPrivateLoop(ZUpdateDownloadCoroutine, &state);
    // Freed before the outcome is looked at, so both paths release the buffer.
    ZFree(state.buffer);
    if (!ran) {
        m_lastError.AssignCString("spawn failed");
        return -1;
    }
    outEtag = state.etag;
    if (outTotal) *outTotal = state.total;
    m_lastError = state.error;
    return state.status;
}
