/*
 * Turns the server's LIST lines into the account's special folder names, and turns local folder
 * ids back into those names. One static table ties each role to an account field, an attribute,
 * name words, a local id and a default mailbox, and both directions walk it. Detection parses the
 * lines twice, by attribute first and by name second, and writes only fields that are still empty,
 * so a name set before the call or by an earlier line stays. Nothing is kept between calls except
 * what lands in the account.
 */
#include "EMAccount.h"
#include "EMImapText.h"
#include "ZAscii.h"

#include <cstring>

namespace {

// One row per special folder. field is a pointer to member, so one loop can read or fill any of
// these account fields through account.*field. An unused second word is nullptr and NameMatches
// skips it.
struct Role {
    ZString EMAccount::*field;
    const char* attribute;      // special-use flag
    const char* words[2];       // ASCII case ignored
    const char* localName;      // exact
    const char* folderId;       // the local folder it serves
    const char* defaultMailbox; // when the account names none
};

// Order counts when a name fits two roles: detection takes the first matching row whose field is
// still empty.
const Role kRoles[] = {
    {&EMAccount::remoteSentFolder, "\\Sent", {"Sent", nullptr}, "已发送", "SENT", "Sent Messages"},
    {&EMAccount::remoteDraftsFolder, "\\Drafts", {"Draft", nullptr}, "草稿", "DRAFTS", "Drafts"},
    {&EMAccount::remoteTrashFolder,
     "\\Trash",
     {"Trash", "Deleted"},
     "已删除",
     "TRASH",
     "Deleted Messages"},
    {&EMAccount::remoteSpamFolder, "\\Junk", {"Junk", "Spam"}, "垃圾", "SPAM", "Junk"},
    {&EMAccount::remoteArchiveFolder,
     "\\Archive",
     {"Archive", nullptr},
     "归档",
     "ARCHIVE",
     "Archive"},
};

void SkipSpaces(const ZString& s, int32_t* at) {
    while (*at < s.Length() && s.CharAt(*at) == ' ')
        (*at)++;
}

// A quoted string at *at (unescaped into out), moving *at past it.
bool ReadQuoted(const ZString& s, int32_t* at, ZString* out) {
    // The caller has already seen the opening quote at *at, so reading starts one byte later.
    int32_t i = *at + 1;
    for (; i < s.Length() && s.CharAt(i) != '"'; i++) {
        // The backslash is dropped and the byte after it taken as it is, so a\"b gives a"b and the
        // escaped quote does not end the string.
        if (s.CharAt(i) == '\\' && i + 1 < s.Length()) i++;
        out->AppendChar(s.CharAt(i));
    }
    // No closing quote: *at is not moved, but out already holds the bytes read so far.
    if (i >= s.Length()) return false;
    *at = i + 1;
    return true;
}

// A literal "{n}" whose n bytes the engine put right after the brace.
bool ReadLiteral(const ZString& s, int32_t at, ZString* out) {
    int32_t close = s.FindCharFrom('}', at);
    // close - at is the digit count plus one, so "{}" is refused and at most 9 digits pass. That
    // keeps n at or below 999999999, which fits the int32_t cast below.
    if (close < 0 || close == at + 1 || close - at > 10) return false;
    int64_t n = 0;
    for (int32_t i = at + 1; i < close; i++) {
        if (!ZAscii::IsDigit(s.CharAt(i))) return false;
        n = n * 10 + (s.CharAt(i) - '0');
    }
    // n must not reach past the line. For "{5}Inbox" with at 0, close is 2 and the length 8, so 8
    // - 3 = 5 bytes follow: 5 passes, 6 would not.
    if (n > int64_t(s.Length()) - (close + 1)) return false;
    out->AppendRaw(int32_t(n), s.CStr() + close + 1);
    return true;
}

// A literal can carry any byte. A CR or LF kept in a name would end the command line early when
// the name is sent back to the server.
bool HasBadByte(const ZString& name) {
    for (int32_t i = 0; i < name.Length(); i++)
        if (name.CharAt(i) == '\r' || name.CharAt(i) == '\n' || name.CharAt(i) == 0) return true;
    return false;
}

// An attribute token of the list, whole and ASCII case ignored.
bool HasAttribute(const ZString& attributes, const char* flag) {
    int32_t flagLength = ZString::StrLen(flag);
    int32_t at = 0;
    while (at < attributes.Length()) {
        int32_t end = attributes.FindCharFrom(' ', at);
        if (end < 0) end = attributes.Length();
        // Whole tokens are compared with their lengths, so \Sent (5 bytes) does not match
        // \SentItems (10 bytes).
        if (ZAscii::EqualNoCase(attributes.CStr() + at, end - at, flag, flagLength)) return true;
        at = end + 1;
    }
    return false;
}

// A special-use folder of some role: never a name candidate for another.
bool HasAnyRoleAttribute(const ZString& attributes) {
    for (const Role& role : kRoles)
        if (HasAttribute(attributes, role.attribute)) return true;
    return false;
}

bool NameMatches(const Role& role, const ZString& name, char delimiter) {
    // Only the last hierarchy component counts: with '/', "Work/Sent Mail" gives start 5 and "Sent
    // Mail", which begins with "Sent". Delimiter 0 means a flat namespace, so the whole name is
    // tested.
    int32_t start = delimiter ? name.FindLastChar(delimiter) + 1 : 0;
    const char* last = name.CStr() + start;
    int32_t length = name.Length() - start;
    for (const char* word : role.words)
        if (word && ZAscii::StartsWithNoCase(last, length, word)) return true;
    int32_t localLength = ZString::StrLen(role.localName);
    // The length test keeps the compare inside the name. The searched window is as long as
    // localName, so a hit can only be at 0: this is a byte prefix test, and "已发送邮件" matches "已发送".
    return length >= localLength &&
           ZString::SearchData(last, localLength, role.localName, localLength) == 0;
}

} // namespace

// One cursor moves through attributes, delimiter and name in that order. On false the outputs may
// be partly filled, so they count only after true.
bool EMProtocol::ParseListLine(const ZString& line, ZString* attributes, char* delimiter,
                               ZString* name) {
    attributes->Clear();
    name->Clear();
    *delimiter = 0;
    if (!ZAscii::StartsWithNoCase(line.CStr(), line.Length(), "LIST ")) return false;
    int32_t open = line.FindChar('(');
    int32_t close = open >= 0 ? line.FindCharFrom(')', open) : -1;
    if (close < 0) return false;
    line.Substr(*attributes, open + 1, close - open - 1);
    int32_t at = close + 1;
    SkipSpaces(line, &at);
    if (at >= line.Length()) return false;
    if (line.CharAt(at) == '"') {
        ZString quoted;
        // The delimiter is unescaped before its length is tested, so an escaped backslash counts
        // as one byte and passes, while "" is refused.
        if (!ReadQuoted(line, &at, &quoted) || quoted.Length() != 1) return false;
        *delimiter = quoted.CharAt(0);
    } else {
        int32_t end = line.FindCharFrom(' ', at);
        if (end < 0) return false;
        at = end; // NIL: a flat namespace
    }
    SkipSpaces(line, &at);
    if (at >= line.Length()) return false;
    bool read = false;
    if (line.CharAt(at) == '"') {
        read = ReadQuoted(line, &at, name);
    } else if (line.CharAt(at) == '{') {
        read = ReadLiteral(line, at, name);
    } else {
        // An unquoted name runs to the end of the line: spaces inside it stay, and only the blanks
        // at its end go.
        line.Mid(*name, at);
        name->TrimRight();
        read = true;
    }
    return read && !name->IsEmpty() && !HasBadByte(*name);
}

void EMProtocol::DetectFolderRole(const ZString* lines, int32_t count, EMAccount* target) {
    if (!target || !lines) return;
    ZString attributes, name;
    char delimiter = 0;
    // Special-use attributes win over names, wherever their line stands.
    for (int32_t pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < count; i++) {
            if (!ParseListLine(lines[i], &attributes, &delimiter, &name)) continue;
            // A mailbox marked for one role must not fill another by its name: one flagged \Trash
            // but called "Sent old" is passed over here.
            if (pass == 1 && HasAnyRoleAttribute(attributes)) continue;
            for (const Role& role : kRoles) {
                ZString& field = target->*role.field;
                // In the first pass this also means that a second \Sent mailbox does not replace
                // the first.
                if (!field.IsEmpty()) continue;
                bool match = pass == 0 ? HasAttribute(attributes, role.attribute)
                                       : NameMatches(role, name, delimiter);
                if (!match) continue;
                field = name;
                // One line fills at most one role, even if its name would fit a later row.
                break;
            }
        }
    }
}

ZString EMProtocol::RemoteMailboxName(const EMAccount& account, const char* folderId) {
    if (!folderId || !folderId[0] || strcmp(folderId, "INBOX") == 0)
        return ZString::FromCString("INBOX");
    for (const Role& role : kRoles) {
        // Ids are compared with case, so "sent" is no role and is returned unchanged at the end.
        if (strcmp(folderId, role.folderId) != 0) continue;
        const ZString& field = account.*role.field;
        // Before detection has filled the field, "SENT" gives "Sent Messages".
        return field.IsEmpty() ? ZString::FromCString(role.defaultMailbox) : field;
    }
    return ZString::FromCString(folderId);
}
