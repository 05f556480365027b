/*
 * Turns one launch text into the JSON the page acts on. The kinds are tried in a fixed order, tray
 * command, mail link, then EML path, and the first match wins. An EML file is imported into the
 * store during the call, so that case takes as long as the import does.
 */
#include "EMLaunchAction.h"

#include "EMStore.h"
#include "ZJson.h"

namespace {

constexpr char kNoAction[] = "{\"hasAction\":false}";

ZString EmlAction(const ZString& path) {
    EMMessage message;
    ZString error;
    if (!EMStore::ImportEmlToFolder(path.CStr(), "", "INBOX", &message, &error))
        return ZString::FromCString(kNoAction);
    ZString id, subject, bootstrap, out;
    ZJsonEscapeText(id, message.id);
    ZJsonEscapeText(subject, message.subject);
    // Taken after the import, so the page's new state holds the message that msgId names.
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out,
                    "{\"hasAction\":true,\"type\":\"eml\",\"msgId\":\"%s\",\"subject\":\"%s\","
                    "\"bootstrap\":%s}",
                    id.CStr(), subject.CStr(), bootstrap.CStr());
    return out;
}

} // namespace

ZString EMBridge::LaunchActionToJson(const char* text) {
    ZString trimmed = ZString::FromCString(text);
    trimmed.Trim();
    ZString escaped, out;
    if (trimmed.Length() == 0) return ZString::FromCString(kNoAction);
    if (trimmed.Find("tray:") == 0) {
        ZString rest;
        trimmed.Mid(rest, 5);
        ZJsonEscapeText(escaped, rest);
        ZString::Format(out, "{\"hasAction\":true,\"type\":\"tray\",\"command\":\"%s\"}",
                        escaped.CStr());
        return out;
    }
    // The lower-case copy serves matching only; the link and the file path go on in their own
    // case, which a case-sensitive file system needs.
    ZString lower = trimmed;
    lower.MakeLower();
    if (lower.Find("mailto:") == 0) {
        ZJsonEscapeText(escaped, trimmed);
        ZString::Format(out, "{\"hasAction\":true,\"type\":\"mailto\",\"raw\":\"%s\"}",
                        escaped.CStr());
        return out;
    }
    // At least one character must stand before the ending: ".eml" alone, 4 bytes, is not taken as
    // a file.
    if (lower.Length() >= 5 && lower.EndsWith(ZStringView{".eml", 4})) return EmlAction(trimmed);
    return ZString::FromCString(kNoAction);
}
