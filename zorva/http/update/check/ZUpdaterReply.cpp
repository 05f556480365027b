/*
 * Reads the server's JSON reply and folds it into an update result that already holds the current
 * version. ApplyReply parses the text, collects version, build, link and notes through the
 * helpers, frees the tree and only then decides whether the build is newer. As used here, the
 * helpers turn an absent or wrongly typed member into an empty text or 0, so that decision needs
 * no type checks.
 */
#include "ZJson.h"
#include "ZUpdater.h"
#include "ZVersionNumber.h"

#include <cmath>
#include <cstring>

namespace {

// The first of two members that is a non-empty string, else empty.
void StringEither(ZString& out, const ZJsonValue* object, const char* key, const char* fallback) {
    ZUpdater::JsonString(out, object, key, "");
    if (out.IsEmpty()) ZUpdater::JsonString(out, object, fallback, "");
}

// A build number: a whole number above 0 and at most 2^53; else 0.
uint64_t BuildMember(const ZJsonValue* object, const char* key) {
    double v = ZUpdater::JsonNumber(object, key, 0.0);
    // Above 2^53 a double can no longer hold every whole number. 120.0 gives 120, while 2.5, -1
    // and a member of another type give 0, which ApplyReply reads as "no build".
    if (!std::isfinite(v) || v <= 0.0 || v > 9007199254740992.0 || std::floor(v) != v) return 0;
    return uint64_t(v);
}

// "v1.2.0" becomes "1.2.0" and a lone "v" becomes "1.0.0". An empty text stays empty, which tells
// ApplyReply that no version was given.
void DropLeadingV(ZString& version) {
    if (version.IsEmpty()) return;
    char c = version.CharAt(0);
    if (c == 'v' || c == 'V') {
        ZString rest;
        version.Mid(rest, 1);
        version = rest;
    }
    if (version.IsEmpty()) version.AssignCString("1.0.0");
}

} // namespace

void ZUpdater::JsonString(ZString& out, const ZJsonValue* object, const char* key,
                          const char* defaultValue) {
    const ZJsonValue* member = ZJsonValue::Find(object, key);
    if (ZJsonValue::Kind(member) == ZJsonValue::kString)
        out = ZString::FromData(ZJsonValue::GetString(member),
                                int32_t(ZJsonValue::StringLength(member)));
    else
        out = ZString::FromCString(defaultValue);
}

double ZUpdater::JsonNumber(const ZJsonValue* object, const char* key, double defaultValue) {
    const ZJsonValue* member = ZJsonValue::Find(object, key);
    int32_t kind = ZJsonValue::Kind(member);
    if (kind == ZJsonValue::kNumber || kind == ZJsonValue::kNumberAlt)
        return ZJsonValue::GetNumber(member);
    return defaultValue;
}

bool ZUpdater::ApplyReply(ZUpdateInfo& info, const ZString& reply, bool strictDownloadCheck) {
    const char* text = reply.CStr();
    if (reply.Length() >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, text) != ZJsonValue::kOk) return false;
    if (root.kind != ZJsonValue::kObject) {
        ZJsonValue::Free(&root);
        return false;
    }
    info.checkedOk = true;
    ZString latest, link;
    StringEither(latest, &root, "version", "latest_version");
    DropLeadingV(latest);
    uint64_t build = BuildMember(&root, "build");
    if (build == 0) build = BuildMember(&root, "latest_build");
    StringEither(link, &root, "download_url", "url");
    // A refused or empty link leaves the one already in info.
    if (strictDownloadCheck ? IsAllowedDownloadUrl(link) : IsHttpsUrl(link))
        info.downloadUrl = link;
    StringEither(info.notes, &root, "notes", "changelog");
    ZJsonValue::Free(&root);
    // Without a build number the version text supplies one; a parsed value of 0 or below counts as
    // none.
    if (build == 0 && !latest.IsEmpty()) {
        int64_t parsed = ZParseVersionNumber(latest.CStr());
        build = parsed > 0 ? uint64_t(parsed) : 0;
    }
    // Only a strictly greater build is an update: with current number 100, build 120 sets
    // hasUpdate and build 100 does not. A newer build without version text leaves latestVersion as
    // it was.
    if (build > info.currentNumber) {
        info.hasUpdate = true;
        info.latestBuild = build;
        if (!latest.IsEmpty()) info.latestVersion = latest;
    } else if (!latest.IsEmpty()) {
        info.latestVersion = latest;
        if (build != 0) info.latestBuild = build;
    }
    return true;
}
