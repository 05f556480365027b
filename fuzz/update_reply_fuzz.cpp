// The update check's reply handling and link checks on arbitrary bytes.
// Oracles: an accepted download link parses as https with a host that is a
// download domain or a dot-bounded subdomain of one, on the default port and
// without user information; the answer object always parses as JSON.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZAscii.h"
#include "ZHttpUrl.h"
#include "ZJson.h"
#include "ZMakerEndpoints.h"
#include "ZUpdater.h"

namespace {

bool HostIsDomainOrSubdomain(const ZString& host) {
    ZString lower = host;
    lower.MakeLower();
    for (const char* domain : ZMakerEndpoints::kDownloadDomains) {
        if (lower.Compare(domain) == 0) return true;
        ZString dotted = ZString::FromCString(".") + domain;
        if (lower.Length() > dotted.Length() && lower.EndsWith({dotted.CStr(), dotted.Length()}))
            return true;
    }
    return false;
}

void CheckAcceptedLink(const ZString& link) {
    ZHttpUrl url;
    if (!ZHttpParseUrl(link.CStr(), &url) || !url.https || url.port != 443 ||
        strlen(link.CStr()) != size_t(link.Length()) || !HostIsDomainOrSubdomain(url.host))
        abort();
    // No explicit port: nothing but the host before the path.
    const char* authority = link.CStr() + 8;
    size_t n = strcspn(authority, "/?#");
    if (memchr(authority, ':', n) || memchr(authority, '@', n)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    ZString text = ZString::FromData(reinterpret_cast<const char*>(data), int32_t(size));

    if (ZUpdater::IsAllowedDownloadUrl(text)) CheckAcceptedLink(text);

    ZUpdateInfo info;
    info.appId = ZString::FromCString("ostrel");
    info.currentVersion = ZString::FromCString("1.0.11");
    info.currentNumber = 10011;
    info.latestVersion = info.currentVersion;
    info.latestBuild = info.currentNumber;
    info.siteUrl = ZString::FromCString("https://www.brenlow.cn/ostrel/");
    info.downloadUrl = info.siteUrl;
    bool strict = size > 0 && (data[0] & 1) == 0;
    ZUpdater::ApplyReply(info, text, strict);
    if (strict && !(info.downloadUrl == info.siteUrl)) CheckAcceptedLink(info.downloadUrl);
    if (!strict && !(info.downloadUrl == info.siteUrl) && !ZUpdater::IsHttpsUrl(info.downloadUrl))
        abort();

    ZString answer;
    ZUpdater::InfoToJson(answer, info);
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, answer.CStr()) != ZJsonValue::kOk) abort();
    ZJsonValue::Free(&root);
    return 0;
}
