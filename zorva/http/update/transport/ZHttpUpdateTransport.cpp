/*
 * Sends one Get or Post and hands back its status and body. Both go through Request, which checks
 * the URL, packs the arguments into an UpdateRequest and runs RequestCoroutine on a private loop
 * while the caller waits. The coroutine writes the body straight into the caller's text and leaves
 * status and error in the struct, from which Request takes them. Download only forwards to
 * DownloadEx, without a size cap.
 */
#include "ZHttpUpdateTransport.h"

#include "ZHttpClient.h"
#include "ZHttpResponse.h"
#include "ZIsHttpsUrl.h"
#include "ZUpdatePrivateLoop.h"

#include <cstring>

namespace {

// One Get or Post, filled by the caller and the request coroutine.
struct UpdateRequest {
    // The pointers in this struct are borrowed: the run ends before Request returns, so the
    // caller's arguments outlive it.
    const char* url;
    bool post;
    const char* body;
    ZString* out;
    int32_t status;
    int32_t timeoutMs;
    int64_t maxBytes;
    ZString userAgent;
    bool allowHttp;
    const char* extraHeader;
    ZString error;
};

void RequestCoroutine(ZEventLoop* loop, void* arg) {
    UpdateRequest* request = static_cast<UpdateRequest*>(arg);
    request->status = -1;
    // The client holds the whole request to the time-out.
    ZHttpClient client(loop);
    client.SetUserAgent(request->userAgent.IsEmpty() ? ZHttpUpdateTransport::kDefaultUserAgent
                                                     : request->userAgent.CStr());
    client.maxBodyBytes = request->maxBytes < 0 ? 0 : request->maxBytes;
    client.httpsOnly = !request->allowHttp;
    client.AddHeader("Accept: application/json");
    if (request->extraHeader && request->extraHeader[0]) client.AddHeader(request->extraHeader);
    ZHttpResponse response;
    bool ok;
    if (request->post) {
        // A null body is sent as an empty one. The length comes from strlen, so the text ends at
        // its first zero byte.
        const char* body = request->body ? request->body : "";
        ok = client.Post(request->url, reinterpret_cast<const uint8_t*>(body),
                         int32_t(strlen(body)), "application/json", &response, request->timeoutMs);
    } else {
        ok = client.Get(request->url, &response, request->timeoutMs);
    }
    // The body is handed over only when complete, so a caller never gets part of a JSON text; in
    // the other cases it keeps the empty text Request gave it.
    if (ok && !response.truncated) {
        request->status = response.status;
        *request->out = ZString::FromData(reinterpret_cast<const char*>(response.body.Data()),
                                          response.body.Size());
    } else if (client.LastError() == kZNetResultTimedOut) {
        // Out of time: what came so far is no usable response.
        request->error.AssignCString("transport failure");
    } else {
        // A request that failed after its head still reports the head's status, for example 200
        // with an empty body, so a caller has to look at the error text too.
        if (!ok && response.status > 0) request->status = response.status;
        request->error.AssignCString(response.truncated ? "truncated response"
                                                        : "transport failure");
    }
}

} // namespace

ZHttpUpdateTransport::~ZHttpUpdateTransport() = default;

int32_t ZHttpUpdateTransport::Get(const char* url, ZString& outBody) {
    return Request(false, url, nullptr, outBody, nullptr);
}

int32_t ZHttpUpdateTransport::Post(const char* url, const char* body, ZString& outBody,
                                   const char* extraHeader) {
    return Request(true, url, body, outBody, extraHeader);
}

int32_t ZHttpUpdateTransport::Request(bool post, const char* url, const char* body,
                                      ZString& outBody, const char* extraHeader) {
    outBody.Clear();
    m_lastError.Clear();
    // A missing URL gives -1 with an empty error text.
    if (!url || !url[0]) return -1;
    if (!allowHttp && !ZIsHttpsUrl(url)) {
        m_lastError.AssignCString("https required");
        return -1;
    }
    // The values must stay in the field order of UpdateRequest.
    UpdateRequest request = {url,       post,
                             body,      &outBody,
                             -1,        requestTimeoutMs,
                             maxBytes,  userAgent,
                             allowHttp, post ? extraHeader : nullptr,
                             ZString()};
    if (!ZUpdateRunOnPrivateLoop(RequestCoroutine, &request)) {
        m_lastError.AssignCString("spawn failed");
        return -1;
    }
    m_lastError = request.error;
    return request.status;
}

int32_t ZHttpUpdateTransport::Download(const char* url, const char* path, int64_t resumeOffset,
                                       const char* ifRange, ZString& outEtag, int64_t* outTotal,
                                       ProgressFn progress, void* user) {
    // -1 means no cap, as the download state tests the limit only when it is above 0.
    return DownloadEx(url, path, resumeOffset, ifRange, -1, outEtag, outTotal, progress, user);
}
