// What the caller of the update check tells it. Texts are not owned; null
// reads as empty.
#pragma once

#include <cstdint>

struct ZUpdateCheckConfig {
    const char* appId;          // 1-64 of A-Z a-z 0-9 - _, else the maker's default
    const char* appName;        // shown in the User-Agent; also an override folder
    const char* currentVersion; // e.g. "1.0.11"; one leading v/V is dropped
    uint64_t buildNumber;       // 0: derived from the version
    const char* productName;    // the override folder name
    const char* siteUrlZh;      // replaces the default sites when acceptable
    const char* siteUrlEn;
    bool english;             // report the English site and ask its server
    bool strictDownloadCheck; // links only on the maker's download domains
    bool overrideLookup;      // an update_override.json answers first
    // Server base ("https://host[:port]", nothing after it) used in both
    // languages; empty or anything else: the maker's. For tests.
    const char* updateBaseUrl;
};
