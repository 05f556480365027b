// ZUpdater: asks the maker's update server (or a local override file)
// whether a newer version exists. It never downloads or starts anything;
// the answer names the link for the page to open.
//
// The check itself never fails: no reply, a status other than 200, an empty
// or non-object reply leave checkedOk false, the current version as the
// latest and the site URL as the download link. A download link that fails
// the link checks is replaced by the site URL. Blocks the calling thread
// (up to 4.5 s on the network); shares nothing with other threads.
#pragma once

#include "ZString.h"
#include "ZUpdateCheckConfig.h"
#include "ZUpdateInfo.h"

struct ZJsonValue;

class ZUpdater {
public:
    static constexpr int32_t kTimeoutMs = 4500;
    static constexpr int32_t kMaxReply = 65536;
    static constexpr const char* kOverrideFile = "update_override.json";

    static ZUpdateInfo& Check(ZUpdateInfo& out, const ZUpdateCheckConfig& config);
    // The answer object for the page, compact, members in a fixed order.
    static ZString& CheckToJson(ZString& out, const ZUpdateCheckConfig& config);
    static void InfoToJson(ZString& out, const ZUpdateInfo& info);
    // Folds a reply text (BOM allowed) into info; false unless it is a JSON
    // object (info then untouched).
    static bool ApplyReply(ZUpdateInfo& info, const ZString& reply, bool strictDownloadCheck);

    // --- Checks and helpers

    // 1 to 64 bytes, each a letter, digit, "-" or "_".
    static bool IsValidName(const char* text);
    // Letters, digits and "-._~" copied, every other byte as %XX.
    static void PercentEncode(ZString& out, const char* text);
    // "https://" (exact case), a host start, no blank or control byte, and
    // no user information or backslash in the authority.
    static bool IsHttpsUrl(const ZString& url);
    // IsHttpsUrl, or plain http on 127.0.0.1 with an optional port.
    static bool IsAcceptableSiteUrl(const ZString& url);
    // https with a host that is one of the maker's download domains or a
    // subdomain of one; no port, no user information.
    static bool IsAllowedDownloadUrl(const ZString& url);
    // The folder `name` under the data folder; empty for a name that could
    // leave it.
    static void OverrideFolder(ZString& out, const char* name);
    // The folder's update_override.json (1 to 65536 bytes), else empty.
    static void ReadOverride(ZString& out, const ZString& folder);
    static void JsonString(ZString& out, const ZJsonValue* object, const char* key,
                           const char* defaultValue);
    static double JsonNumber(const ZJsonValue* object, const char* key, double defaultValue);
};
