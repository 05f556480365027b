// The answer object of the built-in update check.
#include <cstring>

#include "ZJson.h"
#include "ZVersionNumber.h"
#include "ZWebShellJson.h"
#include "ZWebShellUpdate.h"

namespace {

// What the answer reports as newest. It starts out with the job's own version, build and site URL,
// so whatever the reply leaves out keeps the current value.
struct Latest {
    ZString version;
    int64_t build = 0;
    ZString downloadUrl;
    ZString notes;
    bool checked = false;
    bool hasUpdate = false;
};

// The build numbers decide, not the version texts. With job build 120, a reply of build 130 and
// version "v1.3" sets hasUpdate and gives "1.3" and 130. A reply without a positive build has one
// derived from its version.
void Fold(Latest& latest, const ZWebShellUpdateJob& job, const ZJsonValue* reply) {
    ZString version = ZWebShellWithoutV(ZWebShellJsonEither(reply, "version", "latest_version"));
    int64_t reported = ZWebShellJsonInt(reply, "build");
    if (reported <= 0) reported = ZWebShellJsonInt(reply, "latest_build");
    ZString url = ZWebShellJsonEither(reply, "download_url", "url");
    // A download URL that is not https is dropped, which leaves the site URL in place.
    if (ZWebShellIsHttpsUrl(url)) latest.downloadUrl = url;
    latest.notes = ZWebShellJsonEither(reply, "notes", "changelog");
    int64_t build = reported > 0 ? reported : ZParseVersionNumber(version.CStr());
    if (job.build >= build) {
        if (version.Length() > 0) latest.version = version;
        // The reply's build is reported only if it came with a version. With job build 120, a
        // reply of build 100 and a version gives 100; without the version it gives 120.
        latest.build = version.Length() == 0 || reported <= 0 ? job.build : build;
    } else {
        latest.hasUpdate = true;
        if (version.Length() > 0) latest.version = version;
        latest.build = build;
    }
}

void Apply(Latest& latest, const ZWebShellUpdateJob& job, int32_t status, const ZString& body) {
    if (status != 200 || body.Length() == 0) return;
    // Set before parsing: a 200 reply with a body counts as checked even if it is not a JSON
    // object, and then reports no update.
    latest.checked = true;
    const char* text = body.CStr();
    // Skips a UTF-8 byte order mark, so that the parser starts at the JSON text itself.
    if (body.Length() >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, text) != ZJsonValue::kOk) return;
    if (root.kind == ZJsonValue::kObject) Fold(latest, job, &root);
    ZJsonValue::Free(&root);
}

ZString Esc(const ZString& text) {
    ZString out;
    ZJsonEscapeText(out, text);
    return out;
}

} // namespace

void ZWebShellUpdateResultJson(ZString& out, const ZWebShellUpdateJob& job, int32_t status,
                               const ZString& body) {
    Latest latest;
    latest.version = job.version;
    latest.build = job.build;
    latest.downloadUrl = job.siteUrl;
    Apply(latest, job, status, body);
    ZString app = Esc(job.appId), current = Esc(job.version), version = Esc(latest.version),
            url = Esc(latest.downloadUrl), site = Esc(job.siteUrl);
    // "version" carries the latest version, as "latestVersion" does; the running one is in
    // "currentVersion". The arguments must follow the order of the placeholders, and the Esc
    // temporaries live until the call ends, which keeps their CStr pointers valid.
    ZString::Format(
        out,
        "{\"ok\":true,\"checkedOk\":%s,\"hasUpdate\":%s,\"app\":\"%s\",\"version\":\"%s\","
        "\"currentVersion\":\"%s\",\"currentVer\":\"v%s\",\"latestVersion\":\"%s\","
        "\"latestVer\":\"v%s\",\"build\":%lld,\"latestBuild\":%lld,\"downloadUrl\":\"%s\","
        "\"url\":\"%s\",\"siteUrl\":\"%s\",\"officialUrl\":\"%s\",\"officialUrlZh\":\"%s\","
        "\"officialUrlEn\":\"%s\",\"checkUrl\":\"%s\",\"notes\":\"%s\"}",
        latest.checked ? "true" : "false", latest.hasUpdate ? "true" : "false", app.CStr(),
        version.CStr(), current.CStr(), current.CStr(), version.CStr(), version.CStr(),
        (long long)job.build, (long long)latest.build, url.CStr(), url.CStr(), site.CStr(),
        site.CStr(), Esc(job.siteUrlZh).CStr(), Esc(job.siteUrlEn).CStr(), Esc(job.checkUrl).CStr(),
        Esc(latest.notes).CStr());
}
