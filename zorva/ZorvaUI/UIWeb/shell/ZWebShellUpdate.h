// The web shell's built-in update check: the page's arguments become an
// app id, version, build and the product's site URLs; a local override
// file answers at once, else a thread asks the site's update path and
// answers the page with one result object. The check never fails: no
// network, a refused URL or another status answer checkedOk false with
// the current version as the latest.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZWebReply.h"

struct ZWebShellUpdateJob {
    ZString appId;
    ZString appName;
    ZString version; // without a leading "v"
    int64_t build = 0;
    ZString dataDir; // a folder name for the override file, or empty
    ZString siteUrlZh;
    ZString siteUrlEn;
    ZString siteUrl; // the one for the page's language
    ZString checkUrl;
    ZWebReply reply;

    ZWebShellUpdateJob() = default;
    ZWebShellUpdateJob(const ZWebShellUpdateJob&) = delete;
    ZWebShellUpdateJob& operator=(const ZWebShellUpdateJob&) = delete;
    // An unanswered token ends with "EDROPPED".
    ~ZWebShellUpdateJob() { reply.Release(); }
};

// The "app.checkUpdate" handler.
void ZWebShellCmdCheckUpdate(const char* args, ZWebReply* reply, void* user);

// Fills every field but the reply from the argument text (defaults for
// anything missing, or for a text that is not a JSON object); english
// picks the English site and update path.
void ZWebShellReadCheckArgs(const char* args, bool englishSystem, ZWebShellUpdateJob& job);
// The first override text found for the job's data folder and app id.
void ZWebShellFindOverride(const ZWebShellUpdateJob& job, ZString& out);
// Thread entry: asks the job's check URL and answers; frees the job.
int64_t ZWebShellUpdateThread(void* job);

// The app id in a site URL: the path segment after the maker's site host,
// else the label before the maker's domain; empty when neither is there.
ZString ZWebShellAppIdFromUrl(const char* url);
// 1 to 64 bytes of A-Z, a-z, 0-9, "-" and "_".
bool ZWebShellIsValidAppId(const char* id);
bool ZWebShellIsHttpsUrl(const ZString& url);
// A-Z a-z 0-9 "-._~" kept, every other byte "%XX" (upper-case).
void ZWebShellUrlEncode(ZString& out, const char* text);
// update_override.json in the folder (1 to 65536 bytes, up to the first
// NUL), else empty.
void ZWebShellReadUpdateOverride(ZString& out, const ZString& folder);

// The answer for a reply of the status and body (status 0: not checked).
void ZWebShellUpdateResultJson(ZString& out, const ZWebShellUpdateJob& job, int32_t status,
                               const ZString& body);
