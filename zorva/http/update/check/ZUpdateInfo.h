// The outcome of one update check.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZUpdateInfo {
    bool checkedOk = false; // a reply arrived and parsed as a JSON object
    bool hasUpdate = false;
    int32_t httpStatus = -1; // 200 when an override file answered
    ZString appId;
    ZString currentVersion;
    uint64_t currentNumber = 0;
    ZString latestVersion;
    uint64_t latestBuild = 0;
    ZString downloadUrl; // the site URL unless the reply named an acceptable link
    ZString siteUrl;     // the English or the Chinese one
    ZString siteUrlZh;
    ZString siteUrlEn;
    ZString checkUrl;
    ZString notes;
};
