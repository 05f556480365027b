// App ids, site URLs and the encoding of the check URL.
#include <cstring>

#include "ZMakerEndpoints.h"
#include "ZUpdater.h"
#include "ZWebShellUpdate.h"

namespace {

// Text from `start` up to the first of the stop bytes (or the end).
ZString Segment(const char* start, const char* stops) {
    size_t length = strcspn(start, stops);
    return ZString::FromData(start, int32_t(length));
}

} // namespace

ZString ZWebShellAppIdFromUrl(const char* url) {
    if (url == nullptr || url[0] == 0) return ZString();
    ZString prefix;
    ZString::Format(prefix, "%s/", ZMakerEndpoints::kSiteHost);
    if (const char* at = strstr(url, prefix.CStr())) return Segment(at + prefix.Length(), "/?#");
    const char* scheme = strstr(url, "://");
    if (scheme == nullptr) return ZString();
    ZString label;
    ZString::Format(label, ".%s.", ZMakerEndpoints::kAppDomainLabel);
    const char* start = scheme + 3;
    const char* end = strstr(start, label.CStr());
    if (end == nullptr) return ZString();
    return ZString::FromData(start, int32_t(end - start));
}

bool ZWebShellIsValidAppId(const char* id) {
    return ZUpdater::IsValidName(id);
}

bool ZWebShellIsHttpsUrl(const ZString& url) {
    return ZUpdater::IsHttpsUrl(url);
}

void ZWebShellUrlEncode(ZString& out, const char* text) {
    ZUpdater::PercentEncode(out, text);
}

void ZWebShellReadUpdateOverride(ZString& out, const ZString& folder) {
    ZUpdater::ReadOverride(out, folder);
}
