// ZUpdateTransport: how update code talks HTTP. Every call is synchronous
// for its caller and returns the HTTP status, or -1 when no usable response
// arrived. Out texts are cleared first.
#pragma once

#include "ZString.h"

#include <cstdint>

class ZUpdateTransport {
public:
    // Bytes so far (resume offset included), the total size or -1.
    using ProgressFn = void (*)(int64_t done, int64_t total, void* user);

    virtual ~ZUpdateTransport();
    // extraHeader: one header line without CRLF, or null.
    virtual int32_t Post(const char* url, const char* body, ZString& outBody,
                         const char* extraHeader) = 0;
    virtual int32_t Get(const char* url, ZString& outBody) = 0;
    // Writes the body to path; with resumeOffset > 0 asks for the rest only
    // (ifRange: the validator that must still match, or null). outTotal may
    // be null.
    virtual int32_t Download(const char* url, const char* path, int64_t resumeOffset,
                             const char* ifRange, ZString& outEtag, int64_t* outTotal,
                             ProgressFn progress, void* user) = 0;
    // As Download, refusing bodies that would make the file larger than
    // maxBytes (<= 0: no limit). This default ignores maxBytes.
    virtual int32_t DownloadEx(const char* url, const char* path, int64_t resumeOffset,
                               const char* ifRange, int64_t maxBytes, ZString& outEtag,
                               int64_t* outTotal, ProgressFn progress, void* user);
    // Whether plain http URLs are used; this default says no.
    virtual bool AllowsHttp() const;
};
