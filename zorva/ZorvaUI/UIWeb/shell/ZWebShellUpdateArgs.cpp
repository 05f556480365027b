// From the page's arguments to the check's inputs and URLs.
#include "ZAscii.h"
#include "ZJson.h"
#include "ZMakerEndpoints.h"
#include "ZPath.h"
#include "ZUpdater.h"
#include "ZVersionNumber.h"
#include "ZWebShellJson.h"
#include "ZWebShellUpdate.h"

namespace {

// The page's site URLs and language as it sent them, held only while ZWebShellReadCheckArgs runs.
// The URLs stay unchecked until SettleSites compares them with the expected sites.
struct CheckArgs {
    ZString urlZh, urlEn, lang;
};

// The default version is set before the early returns, so a null, empty or unparsable text still
// leaves 1.0.0, with the other fields as they were for SettleIdentity to fill.
void ReadMembers(const char* args, ZWebShellUpdateJob& job, CheckArgs& in) {
    job.version = ZString::FromCString("1.0.0");
    if (args == nullptr || args[0] == 0) return;
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, args) != ZJsonValue::kOk) return;
    if (root.kind == ZJsonValue::kObject) {
        job.appId = ZWebShellJsonEither(&root, "app", "appId");
        job.appName = ZWebShellJsonText(&root, "appName");
        ZString version = ZWebShellJsonEither(&root, "version", "currentVersion");
        if (version.Length() > 0) job.version = version;
        job.build = ZWebShellJsonInt(&root, "build");
        // 0 stands for both a missing "build" and a literal 0, so either one leads to the second
        // key.
        if (job.build == 0) job.build = ZWebShellJsonInt(&root, "currentBuild");
        job.dataDir = ZWebShellJsonText(&root, "dataDir");
        in.urlZh = ZWebShellJsonEither(&root, "urlZh", "url");
        in.urlEn = ZWebShellJsonText(&root, "urlEn");
        in.lang = ZWebShellJsonText(&root, "lang");
    }
    ZJsonValue::Free(&root);
}

// The app id is taken from the arguments, then from urlZh, then from urlEn, and is checked only
// after that, because it becomes part of host names, URLs and folder names. SettleSites and
// BuildCheckUrl need the result.
void SettleIdentity(ZWebShellUpdateJob& job, const CheckArgs& in) {
    if (job.appId.Length() == 0) job.appId = ZWebShellAppIdFromUrl(in.urlZh.CStr());
    if (job.appId.Length() == 0) job.appId = ZWebShellAppIdFromUrl(in.urlEn.CStr());
    if (!ZWebShellIsValidAppId(job.appId.CStr()))
        job.appId = ZString::FromCString(ZMakerEndpoints::kDefaultAppId);
    // Unlike the app id, the data folder has no default: a name that fails the check is cleared,
    // and ZWebShellFindOverride then skips its three places.
    if (!ZWebShellIsValidAppId(job.dataDir.CStr())) job.dataDir.Clear();
    job.version = ZWebShellWithoutV(job.version);
    // A version of just "v" is empty once the letter is gone, so the default is needed a second
    // time here. The build below is derived from this final text.
    if (job.version.Length() == 0) job.version = ZString::FromCString("1.0.0");
    // A negative build would print as a huge unsigned number in the URL.
    if (job.build <= 0) job.build = ZParseVersionNumber(job.version.CStr());
    if (job.build <= 0) job.build = 10000;
}

// A page's URL is kept only if it lies on the expected site; otherwise the default built from the
// app id takes its place.
void SettleSites(ZWebShellUpdateJob& job, const CheckArgs& in) {
    ZString defaultZh = ZString::FromCString(ZMakerEndpoints::kSiteZh) + job.appId;
    ZString defaultEn, prefixEn;
    ZString::Format(defaultEn, "https://%s%s", job.appId.CStr(), ZMakerEndpoints::kAppDomain);
    prefixEn = defaultEn + "/";
    bool zhOk = ZWebShellIsHttpsUrl(in.urlZh) && in.urlZh.Find(ZMakerEndpoints::kSiteZh) == 0;
    // The English URL must be the bare default or continue it with a "/". Without that slash, a
    // longer host name that merely begins with the same characters would match too.
    bool enOk = ZWebShellIsHttpsUrl(in.urlEn) &&
                (in.urlEn.CompareNoCase(defaultEn.CStr()) == 0 ||
                 ZAscii::StartsWithNoCase(in.urlEn.CStr(), in.urlEn.Length(), prefixEn.CStr()));
    job.siteUrlZh = zhOk ? in.urlZh : defaultZh;
    job.siteUrlEn = enOk ? in.urlEn : defaultEn;
}

// The English check asks the app's own host, the other one a host shared by the apps; the query
// names the app in both cases.
void BuildCheckUrl(ZWebShellUpdateJob& job, bool english) {
    ZString base;
    if (english) {
        ZString::Format(base, "https://%s%s", job.appId.CStr(), ZMakerEndpoints::kAppDomain);
    } else {
        ZString site = ZString::FromCString(ZMakerEndpoints::kSiteZh);
        site.Left(base, site.Length() - 1); // without its trailing "/"
    }
    ZString app, version;
    ZWebShellUrlEncode(app, job.appId.CStr());
    ZWebShellUrlEncode(version, job.version.CStr());
    ZString::Format(job.checkUrl, "%s/api/v1/update/check?app=%s&version=%s&build=%llu",
                    base.CStr(), app.CStr(), version.CStr(), (unsigned long long)job.build);
}

} // namespace

void ZWebShellReadCheckArgs(const char* args, bool englishSystem, ZWebShellUpdateJob& job) {
    CheckArgs in;
    ReadMembers(args, job, in);
    SettleIdentity(job, in);
    SettleSites(job, in);
    // The page can ask for English with exactly "en" or "en-US"; with any other value
    // englishSystem decides.
    bool english = in.lang.Compare("en") == 0 || in.lang.Compare("en-US") == 0 || englishSystem;
    job.siteUrl = english ? job.siteUrlEn : job.siteUrlZh;
    BuildCheckUrl(job, english);
}

// Tries the data folder name under the roaming, local and maker folders (i 0 to 2), then the app
// id under roaming and local (i 3 and 4). The first file with text wins, so the order is the
// precedence.
void ZWebShellFindOverride(const ZWebShellUpdateJob& job, ZString& out) {
    ZString roaming, local, maker, folder;
    ZPath::DataDir(roaming);
    ZPath::LocalDataDir(local);
    ZPath::Join(maker, local, ZString::FromCString(ZMakerEndpoints::kMakerFolder));
    const ZString* bases[5] = {&roaming, &local, &maker, &roaming, &local};
    for (int32_t i = 0; i < 5; ++i) {
        const ZString& name = i < 3 ? job.dataDir : job.appId;
        if (name.Length() == 0 || bases[i]->Length() == 0) continue;
        ZPath::Join(folder, *bases[i], name);
        ZWebShellReadUpdateOverride(out, folder);
        if (out.Length() > 0) return;
    }
    out.Clear();
}
