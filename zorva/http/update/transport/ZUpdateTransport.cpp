/*
 * Supplies the base class defaults: DownloadEx forwards to the subclass's Download without the
 * size limit, so a subclass that must bound a body overrides it.
 */
#include "ZUpdateTransport.h"

ZUpdateTransport::~ZUpdateTransport() = default;

int32_t ZUpdateTransport::DownloadEx(const char* url, const char* path, int64_t resumeOffset,
                                     const char* ifRange, int64_t, ZString& outEtag,
                                     int64_t* outTotal, ProgressFn progress, void* user) {
    return Download(url, path, resumeOffset, ifRange, outEtag, outTotal, progress, user);
}

bool ZUpdateTransport::AllowsHttp() const {
    return false;
}
