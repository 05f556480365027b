/*
 * Answers the page's questions about the program and passes its desktop requests to the host, the
 * clipboard or the store. Links and paths are checked before they reach the host, which may be
 * absent, so each use of it is guarded by a null test. The commands answer before they return,
 * except for a queued EML launch, which a job answers later.
 */
#include "EMAppCommands.h"

#include "EMAnswer.h"
#include "EMAppPaths.h"
#include "EMBridge.h"
#include "EMHost.h"
#include "EMJobLaunch.h"
#include "EMLaunchAction.h"
#include "EMStore.h"
#include "ZClipboard.h"
#include "ZI18n.h"
#include "ZJson.h"
#include "ZMakerEndpoints.h"

namespace {

ZString Esc(const ZString& text) {
    ZString out;
    ZJsonEscapeText(out, text);
    return out;
}

// Find must give 0, so the scheme has to open the text and be in lower case; HTTPS in capitals or
// a leading space is refused.
bool HasWebOrMailScheme(const ZString& url) {
    return url.Find("https://") == 0 || url.Find("http://") == 0 || url.Find("mailto:") == 0;
}

void AnswerDesktopSettings(ZWebReply* reply) {
    EMHost* host = EMBridge::Host();
    bool tray = host != nullptr && host->GetCloseToTray();
    bool autoStart = host != nullptr && host->GetAutoStart();
    ZString out;
    ZString::Format(out, "{\"ok\":true,\"closeToTray\":%s,\"autoStart\":%s}",
                    tray ? "true" : "false", autoStart ? "true" : "false");
    EMAnswer(reply, out);
}

} // namespace

void EMBridge::CmdAppInfo(const char* args, ZWebReply* reply, void* user) {
    ZString root, eml, attachments, lang, out;
    EMStore::GetDataRootDir(root);
    EMStore::GetEmlExportDir(eml);
    EMStore::GetAttachmentCacheDir(attachments);
    EMStore::GetLanguage(lang);
    ZString name = ZString::FromCString(ZI18n::Translate("霁屿邮件"));
    // The temporaries made by Esc live until the end of this whole statement, so their CStr
    // pointers are valid while Format reads them.
    ZString::Format(out,
                    "{\"name\":\"%s\",\"nameEn\":\"Brenlow Mail\",\"version\":\"1.0.11\","
                    "\"build\":10011,\"officialUrlZh\":\"%s\",\"officialUrlEn\":\"%s\","
                    "\"dataRootDir\":\"%s\",\"emlExportDir\":\"%s\",\"attachmentCacheDir\":\"%s\","
                    "\"lang\":\"%s\"}",
                    Esc(name).CStr(), ZMakerEndpoints::kSiteZh, ZMakerEndpoints::kSiteEn,
                    Esc(root).CStr(), Esc(eml).CStr(), Esc(attachments).CStr(), Esc(lang).CStr());
    EMAnswer(reply, out);
}

void EMBridge::CmdOpenUrl(const char* args, ZWebReply* reply, void* user) {
    ZString url;
    ZJsonGetString(url, args, "url");
    if (!HasWebOrMailScheme(url))
        return EMRejectWith(reply, "ESCHEME", "Only http/https/mailto URLs are allowed");
    if (EMHost* host = Host()) host->OpenUrl(url.CStr());
    EMAnswer(reply, "{\"ok\":true}");
}

void EMBridge::CmdReveal(const char* args, ZWebReply* reply, void* user) {
    ZString path, dirs[3];
    ZJsonGetString(path, args, "path");
    EMStore::GetDataRootDir(dirs[0]);
    EMStore::GetAttachmentCacheDir(dirs[1]);
    EMStore::GetEmlExportDir(dirs[2]);
    // An empty path means the workspace's data folder, which then passes through the same check as
    // a given one.
    if (path.Length() == 0) path = dirs[0];
    bool allowed = false;
    for (int32_t i = 0; i < 3 && !allowed; ++i)
        allowed = IsRealPathInsideDir(path.CStr(), dirs[i].CStr());
    if (!allowed)
        return EMRejectWith(reply, "EPERM",
                            "Only paths inside Ostrel workspace directories may be revealed");
    if (EMHost* host = Host()) host->RevealPath(path.CStr());
    EMAnswer(reply, "{\"ok\":true}");
}

void EMBridge::CmdCopyClipboard(const char* args, ZWebReply* reply, void* user) {
    ZString text;
    ZJsonGetString(text, args, "text");
    ZClipboardSetText(text.CStr());
    EMAnswer(reply, "{\"ok\":true}");
}

void EMBridge::CmdI18nBundle(const char* args, ZWebReply* reply, void* user) {
    EMAnswer(reply, ZI18n::BundleJson());
}

void EMBridge::CmdSetLang(const char* args, ZWebReply* reply, void* user) {
    ZString lang;
    ZJsonGetString(lang, args, "lang");
    // The store does not get an empty language: zh-CN takes its place.
    EMStore::SetLanguage(lang.Length() > 0 ? lang.CStr() : "zh-CN");
    EMAnswer(reply, ZI18n::BundleJson());
}

void EMBridge::CmdDesktopSettings(const char* args, ZWebReply* reply, void* user) {
    AnswerDesktopSettings(reply);
}

void EMBridge::CmdSaveDesktopSettings(const char* args, ZWebReply* reply, void* user) {
    // A key left out counts as false, so the page has to send both settings to keep both on. The
    // answer is read back from the host, so it shows what the host holds, not what was asked.
    if (EMHost* host = Host()) {
        host->SetCloseToTray(ZJsonGetBool(args, "closeToTray", false));
        host->SetAutoStart(ZJsonGetBool(args, "autoStart", false));
    }
    AnswerDesktopSettings(reply);
}

void EMBridge::CmdPopPendingLaunchAction(const char* args, ZWebReply* reply, void* user) {
    ZString text, path;
    // Each call takes one action off the queue, oldest first; an empty queue is answered at once.
    if (!PopLaunchAction(text)) return EMAnswer(reply, "{\"hasAction\":false}");
    // A text that EmlLaunchPath does not take as an EML path is turned into JSON and answered on
    // the spot.
    if (!EmlLaunchPath(text.CStr(), path)) return EMAnswer(reply, LaunchActionToJson(text.CStr()));
    // Read and parsed on a job thread: a large file must not hold the window.
    StartEmlImportJob(path, *reply);
    reply->Release();
}
