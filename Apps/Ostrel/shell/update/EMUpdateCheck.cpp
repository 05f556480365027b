/*
 * Supplies the update check's settings and runs it in two stages: the command handler only queues
 * a job with the chosen language, and the job's work later writes the result JSON.
 */
#include "EMUpdateCheck.h"

#include "EMJob.h"
#include "EMJobLaunch.h"
#include "ZI18n.h"
#include "ZJson.h"
#include "ZMakerEndpoints.h"
#include "ZUpdater.h"

ZUpdateCheckConfig EMBridge::UpdateCheckConfig(bool english) {
    ZUpdateCheckConfig config{};
    config.appId = "ostrel";
    config.appName = "Ostrel";
    config.currentVersion = "1.0.11";
    config.buildNumber = 10011;
    config.productName = "Ostrel";
    config.siteUrlZh = ZMakerEndpoints::kSiteZh;
    config.siteUrlEn = ZMakerEndpoints::kSiteEn;
    config.english = english;
    // Only the maker's download hosts may be offered to the user.
    config.strictDownloadCheck = true;
    config.overrideLookup = true;
    config.updateBaseUrl = "";
    return config;
}

void EMBridge::RunUpdateCheck(bool english, ZString* resultJson) {
    // resultJson must not be null; it is dereferenced unchecked.
    ZUpdater::CheckToJson(*resultJson, UpdateCheckConfig(english));
}

bool EMBridge::UpdateCheckIsEnglish(const char* args) {
    ZString lang;
    ZJsonGetString(lang, args, "lang");
    // Only these two exact spellings force English; "en-GB", for example, falls through to the
    // interface language.
    if (lang.Compare("en") == 0 || lang.Compare("en-US") == 0) return true;
    return ZI18n::EffectiveLang() == ZI18n::kEnglish;
}

void EMBridge::CmdCheckUpdate(const char* args, ZWebReply* reply, void*) {
    EMJob* job = new EMJob;
    job->kind = EMJob::kUpdate;
    job->english = UpdateCheckIsEnglish(args);
    StartSlottedJob(job, *reply);
    // The handler's own token is released only after the job start has been given the reply.
    reply->Release();
}
