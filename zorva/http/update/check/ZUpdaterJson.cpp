/*
 * Turns the outcome of an update check into one compact JSON object for the page. InfoToJson
 * writes the members in a fixed order, and the two helpers append one member each to the same
 * text. Several values go out under two keys, such as "downloadUrl" and "url", so a change to one
 * has to be made to its twin.
 */
#include "ZJson.h"
#include "ZUpdater.h"

namespace {

// One member: ,"key":"escaped text".
void AppendText(ZString& out, const char* key, const ZString& value) {
    // The comma comes first, so the object must already hold a member before this is called. Only
    // the value is escaped; keys must be plain literals.
    ZString escaped;
    ZJsonEscapeText(escaped, value);
    out.AppendCString(",\"");
    out.AppendCString(key);
    out.AppendCString("\":\"");
    out.Append(escaped);
    out.AppendChar('"');
}

void AppendNumber(ZString& out, const char* key, uint64_t value) {
    ZString member;
    ZString::Format(member, ",\"%s\":%llu", key, (unsigned long long)value);
    out.Append(member);
}

} // namespace

void ZUpdater::InfoToJson(ZString& out, const ZUpdateInfo& info) {
    out.Clear();
    // This constant first member is what lets each later one start with a comma.
    out.AssignCString("{\"ok\":true");
    out.AppendCString(info.checkedOk ? ",\"checkedOk\":true" : ",\"checkedOk\":false");
    out.AppendCString(info.hasUpdate ? ",\"hasUpdate\":true" : ",\"hasUpdate\":false");
    AppendText(out, "app", info.appId);
    AppendText(out, "version", info.latestVersion);
    AppendText(out, "currentVersion", info.currentVersion);
    // Version "1.2.0" goes out plain above and as "v1.2.0" here.
    AppendText(out, "currentVer", ZString::FromCString("v") + info.currentVersion);
    AppendText(out, "latestVersion", info.latestVersion);
    AppendText(out, "latestVer", ZString::FromCString("v") + info.latestVersion);
    AppendNumber(out, "build", info.currentNumber);
    AppendNumber(out, "latestBuild", info.latestBuild);
    AppendText(out, "downloadUrl", info.downloadUrl);
    AppendText(out, "url", info.downloadUrl);
    AppendText(out, "siteUrl", info.siteUrl);
    AppendText(out, "officialUrl", info.siteUrl);
    AppendText(out, "officialUrlZh", info.siteUrlZh);
    AppendText(out, "officialUrlEn", info.siteUrlEn);
    AppendText(out, "checkUrl", info.checkUrl);
    AppendText(out, "notes", info.notes);
    out.AppendChar('}');
}
