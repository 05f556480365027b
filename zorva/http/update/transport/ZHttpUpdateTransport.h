// ZHttpUpdateTransport: the update transport over ZHttpClient. Each call
// builds a private event loop, scheduler and client on the calling thread,
// runs one coroutine for the request and tears everything down, so nothing
// (connection, cookie, HSTS entry) outlives a call.
//
// Get and Post end within requestTimeoutMs as a whole (connect, handshake,
// head and body): the update thread cannot be cancelled, so a server that
// drips its answer must not hold it. A download ends within
// downloadTimeoutMs as a whole, which leaves room for a large file; one cut
// short can be resumed. Certificates are always verified.
//
// One object is used by one thread at a time; LastError tells why the
// latest call failed ("https required", "spawn failed", "transport
// failure", "truncated response", "download exceeded max size", "cannot
// open destination", "unexpected 206 response", "invalid Content-Range",
// "write failed"), empty after a success.
#pragma once

#include "ZUpdateTransport.h"

class ZHttpUpdateTransport : public ZUpdateTransport {
public:
    static constexpr const char* kDefaultUserAgent = "Zorva-Updater/1.0";

    ZHttpUpdateTransport() = default;
    ~ZHttpUpdateTransport() override;
    ZHttpUpdateTransport(const ZHttpUpdateTransport&) = delete;
    ZHttpUpdateTransport& operator=(const ZHttpUpdateTransport&) = delete;

    int32_t Post(const char* url, const char* body, ZString& outBody,
                 const char* extraHeader) override;
    // An over-cap or cut body gives the head's status with an empty body.
    int32_t Get(const char* url, ZString& outBody) override;
    int32_t Download(const char* url, const char* path, int64_t resumeOffset, const char* ifRange,
                     ZString& outEtag, int64_t* outTotal, ProgressFn progress, void* user) override;
    // A 200 rewrites the file from its start; a 206 must start at
    // resumeOffset and is written from there. The file is flushed to disk.
    int32_t DownloadEx(const char* url, const char* path, int64_t resumeOffset, const char* ifRange,
                       int64_t maxBytes, ZString& outEtag, int64_t* outTotal, ProgressFn progress,
                       void* user) override;
    bool AllowsHttp() const override { return allowHttp; }
    const ZString& LastError() const { return m_lastError; }

    // Options, changed by the owner between calls.
    int32_t requestTimeoutMs = 15000;
    int32_t downloadTimeoutMs = 1800000;
    int64_t maxBytes = 4194304; // largest body Get and Post accept
    ZString userAgent = ZString::FromCString(kDefaultUserAgent);
    bool allowHttp = false;

private:
    int32_t Request(bool post, const char* url, const char* body, ZString& outBody,
                    const char* extraHeader);

    ZString m_lastError;
};
