/*
 * Turns the caller's settings into an update request, gets the reply from a local override file or
 * over HTTP, and fills a ZUpdateInfo with the outcome. Check works in a fixed order, because each
 * helper reads fields set before it: app id and version first, then the site URLs, then the check
 * URL. The result is filled with "no update" defaults before anything is looked up, so a failed
 * request still leaves usable values. Only a non-empty reply with status 200 is applied over them.
 */
#include "ZUpdater.h"

#include "ZHttpUpdateTransport.h"
#include "ZJson.h"
#include "ZMakerEndpoints.h"
#include "ZPath.h"
#include "ZVersionNumber.h"

namespace {

ZString Text(const char* text) {
    return ZString::FromCString(text ? text : "");
}

// "v1.0.11" becomes "1.0.11". The empty test comes after the prefix is dropped, so a lone "v" also
// ends up as "1.0.0".
void CurrentVersion(ZString& out, const char* given) {
    out = Text(given);
    if (!out.IsEmpty() && (out.CharAt(0) == 'v' || out.CharAt(0) == 'V')) {
        ZString rest;
        out.Mid(rest, 1);
        out = rest;
    }
    if (out.IsEmpty()) out.AssignCString("1.0.0");
}

// The scheme and authority of a site URL: up to its first "/", "?" or "#"
// after "://".
void SiteOrigin(ZString& out, const ZString& url) {
    // Skipping the three characters of "://" keeps its own slashes from ending the scan. Text
    // without "://" is returned whole.
    int32_t start = url.Find("://");
    int32_t end = start < 0 ? url.Length() : start + 3;
    const char* p = url.CStr();
    while (end < url.Length() && p[end] != '/' && p[end] != '?' && p[end] != '#')
        ++end;
    url.Left(out, end);
}

// A test base: https with nothing after the authority.
bool IsBaseOnly(const ZString& base) {
    if (!ZUpdater::IsHttpsUrl(base)) return false;
    for (int32_t i = 8; i < base.Length(); ++i) {
        char c = base.CharAt(i);
        if (c == '/' || c == '?' || c == '#') return false;
    }
    return true;
}

// Needs info.appId: the Chinese default appends it to a base URL, the English one puts it in front
// of the domain. A given URL that is not acceptable is dropped silently and the default stays.
void SiteUrls(ZUpdateInfo& info, const ZUpdateCheckConfig& config) {
    info.siteUrlZh = ZString::FromCString(ZMakerEndpoints::kSiteZh) + info.appId;
    info.siteUrlEn = ZString::FromCString("https://") + info.appId + ZMakerEndpoints::kAppDomain;
    ZString given = Text(config.siteUrlZh);
    if (!given.IsEmpty() && ZUpdater::IsAcceptableSiteUrl(given)) info.siteUrlZh = given;
    given = Text(config.siteUrlEn);
    if (!given.IsEmpty() && ZUpdater::IsAcceptableSiteUrl(given)) info.siteUrlEn = given;
    info.siteUrl = config.english ? info.siteUrlEn : info.siteUrlZh;
}

void CheckUrl(ZUpdateInfo& info, const ZUpdateCheckConfig& config) {
    ZString base = Text(config.updateBaseUrl);
    if (!IsBaseOnly(base)) {
        // The English server is taken from siteUrlEn, so an accepted siteUrlEn from the caller
        // also decides which host is asked. SiteUrls must therefore have run.
        if (config.english)
            SiteOrigin(base, info.siteUrlEn);
        else
            base.AssignCString(ZMakerEndpoints::kUpdateBase);
    }
    ZString app, version;
    ZUpdater::PercentEncode(app, info.appId.CStr());
    ZUpdater::PercentEncode(version, info.currentVersion.CStr());
    ZString::Format(info.checkUrl, "%s/api/v1/update/check?app=%s&version=%s&build=%llu",
                    base.CStr(), app.CStr(), version.CStr(),
                    (unsigned long long)info.currentNumber);
}

// The folders an override file may sit in, in the order they are tried.
void FindOverride(ZString& out, const ZUpdateInfo& info, const ZUpdateCheckConfig& config) {
    ZString local, folder, maker;
    ZPath::LocalDataDir(local);
    if (!local.IsEmpty()) ZPath::Join(maker, local, Text(ZMakerEndpoints::kMakerFolder));
    // Once a folder has given a non-empty text, the later tries do nothing, so the order of the
    // calls below is the order of precedence.
    auto tryFolder = [&](const ZString& dir) {
        if (out.IsEmpty() && !dir.IsEmpty()) ZUpdater::ReadOverride(out, dir);
    };
    auto tryUnder = [&](const ZString& base, const char* name) {
        if (base.IsEmpty()) return;
        ZPath::Join(folder, base, Text(name));
        tryFolder(folder);
    };
    auto tryData = [&](const char* name) {
        ZUpdater::OverrideFolder(folder, name);
        tryFolder(folder);
    };
    out.Clear();
    if (ZUpdater::IsValidName(config.productName)) {
        tryData(config.productName);
        tryUnder(local, config.productName);
        tryUnder(maker, config.productName);
    }
    // Unlike the product name, the app name is not tried directly under the local data folder.
    if (ZUpdater::IsValidName(config.appName)) {
        tryData(config.appName);
        tryUnder(maker, config.appName);
    }
    // No name check is needed, as Check has already replaced an invalid id with the default.
    tryData(info.appId.CStr());
    tryUnder(local, info.appId.CStr());
}

void UserAgent(ZString& out, const ZUpdateInfo& info, const ZUpdateCheckConfig& config) {
    ZString raw = Text(config.appName);
    if (raw.IsEmpty()) raw = info.appId;
    raw = raw + "/" + info.currentVersion;
    out.Clear();
    out.AssignCString("");
    // Copies printable ASCII only, so line breaks and other control characters from the caller's
    // name or version cannot get into the header. The result stops at 128 characters.
    for (int32_t i = 0; i < raw.Length() && out.Length() < 128; ++i) {
        char c = raw.CharAt(i);
        if (c >= 0x20 && c <= 0x7E) out.AppendChar(c);
    }
    if (out.IsEmpty()) out.AssignCString("Brenlow/1.0.0");
}

} // namespace

ZUpdateInfo& ZUpdater::Check(ZUpdateInfo& out, const ZUpdateCheckConfig& config) {
    // Clears whatever an earlier check left in a reused object.
    out = ZUpdateInfo();
    out.appId = Text(IsValidName(config.appId) ? config.appId : ZMakerEndpoints::kDefaultAppId);
    CurrentVersion(out.currentVersion, config.currentVersion);
    out.currentNumber = config.buildNumber;
    // A build number from the caller wins; otherwise it is derived from the version, and a version
    // that gives no positive number counts as 10000.
    if (out.currentNumber == 0) {
        int64_t parsed = ZParseVersionNumber(out.currentVersion.CStr());
        out.currentNumber = parsed > 0 ? uint64_t(parsed) : 10000;
    }
    SiteUrls(out, config);
    out.downloadUrl = out.siteUrl;
    out.latestVersion = out.currentVersion;
    out.latestBuild = out.currentNumber;
    CheckUrl(out, config);
    ZString reply;
    if (config.overrideLookup) FindOverride(reply, out, config);
    if (!reply.IsEmpty()) {
        // Lets an override pass the same status test as a server reply; no request is sent in that
        // case.
        out.httpStatus = 200;
    } else {
        ZHttpUpdateTransport transport;
        transport.requestTimeoutMs = kTimeoutMs;
        transport.maxBytes = kMaxReply;
        UserAgent(transport.userAgent, out, config);
        out.httpStatus = transport.Get(out.checkUrl.CStr(), reply);
    }
    if (out.httpStatus == 200 && !reply.IsEmpty())
        ApplyReply(out, reply, config.strictDownloadCheck);
    return out;
}

// A failed check still goes through InfoToJson, with the defaults that Check filled in.
ZString& ZUpdater::CheckToJson(ZString& out, const ZUpdateCheckConfig& config) {
    ZUpdateInfo info;
    Check(info, config);
    InfoToJson(out, info);
    return out;
}
