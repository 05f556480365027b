/*
 * Turns a launch text into the JSON the page acts on: a tray command, a mailto: link or a mail
 * file. LaunchActionToJson sorts the text and, for a file, reads and parses it on the calling
 * thread. EmlLaunchAnswer then stores the message and builds the answer; the import job uses it
 * too, after doing the reading and parsing on its own thread. Storing touches the mail store, so
 * that step belongs to the UI thread.
 */
#include "EMLaunchAction.h"

#include "EMMimeReader.h"
#include "EMStore.h"
#include "ZJson.h"

namespace {

constexpr char kNoAction[] = "{\"hasAction\":false}";

ZString Trimmed(const char* text) {
    ZString trimmed = ZString::FromCString(text);
    trimmed.Trim();
    return trimmed;
}

bool IsTray(const ZString& trimmed) {
    // Matches only at the start and only in lower case, whereas "mailto:" and ".eml" are compared
    // in any case.
    return trimmed.Find("tray:") == 0;
}

} // namespace

bool EMBridge::EmlLaunchPath(const char* text, ZString& path) {
    ZString trimmed = Trimmed(text);
    ZString lower = trimmed;
    lower.MakeLower();
    // The shortest path accepted is like "a.eml"; a bare ".eml" has 4 characters and is refused.
    if (IsTray(trimmed) || lower.Find("mailto:") == 0 || lower.Length() < 5 ||
        !lower.EndsWith(ZStringView{".eml", 4}))
        return false;
    // The original spelling is returned, since file names can be case-sensitive.
    path = trimmed;
    return true;
}

ZString EMBridge::EmlLaunchAnswer(bool read, EMMessage& parsed, const ZBytes& file,
                                  const ZString& error) {
    EMMessage message;
    ZString why = error;
    ZString out;
    if (!read || !EMStore::ImportParsedEml(parsed, file, "", "INBOX", &message, &why)) {
        // The page shows why: the user opened the file outside the program.
        ZString escaped;
        ZJsonEscapeText(escaped, why);
        ZString::Format(out, "{\"hasAction\":false,\"error\":\"%s\"}", escaped.CStr());
        return out;
    }
    ZString id, subject, bootstrap;
    ZJsonEscapeText(id, message.id);
    ZJsonEscapeText(subject, message.subject);
    EMStore::GetBootstrapJson(bootstrap);
    // "demo": the message went into a demo account, which is not kept.
    ZString::Format(out,
                    "{\"hasAction\":true,\"type\":\"eml\",\"msgId\":\"%s\",\"subject\":\"%s\","
                    "\"demo\":%s,\"bootstrap\":%s}",
                    id.CStr(), subject.CStr(),
                    EMStore::IsDemoAccountId(message.accountId.CStr()) ? "true" : "false",
                    bootstrap.CStr());
    return out;
}

ZString EMBridge::LaunchActionToJson(const char* text) {
    ZString trimmed = Trimmed(text);
    ZString escaped, out, path;
    if (trimmed.Length() == 0) return ZString::FromCString(kNoAction);
    if (IsTray(trimmed)) {
        ZString rest;
        // Skips the 5 characters of "tray:", so "tray:sync" yields "sync".
        trimmed.Mid(rest, 5);
        ZJsonEscapeText(escaped, rest);
        ZString::Format(out, "{\"hasAction\":true,\"type\":\"tray\",\"command\":\"%s\"}",
                        escaped.CStr());
        return out;
    }
    ZString lower = trimmed;
    lower.MakeLower();
    if (lower.Find("mailto:") == 0) {
        ZJsonEscapeText(escaped, trimmed);
        ZString::Format(out, "{\"hasAction\":true,\"type\":\"mailto\",\"raw\":\"%s\"}",
                        escaped.CStr());
        return out;
    }
    if (!EmlLaunchPath(text, path)) return ZString::FromCString(kNoAction);
    ZBytes file;
    EMMessage parsed;
    ZString error;
    bool read = EMMime::ReadEmlBytes(path.CStr(), &file, &error) &&
                EMMime::ParseEml(file.Data(), uint32_t(file.Size()), &parsed, &error);
    return EmlLaunchAnswer(read, parsed, file, error);
}
