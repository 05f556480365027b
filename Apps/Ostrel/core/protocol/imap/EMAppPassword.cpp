/*
 * Prepares an account's login name and password for a server and puts text into the form an IMAP
 * command needs. Normalising decides between the trimmed password and one with its inner blanks
 * removed.
 */
#include "EMAccount.h"
#include "EMImapText.h"
#include "EMProviderTable.h"
#include "ZAscii.h"

namespace {

bool ContainsNoCase(const ZString& text, const char* needle) {
    return ZAscii::ContainsNoCase(text.CStr(), text.Length(), needle);
}

bool IsGmail(const EMAccount& account) {
    const EMProviderRow* gmail = EMProviderRowById("gmail");
    return gmail && (ContainsNoCase(account.email, gmail->domainSuffix) ||
                     ContainsNoCase(account.recvHost, gmail->domainSuffix));
}

// "abcd efgh ijkl mnop": how app passwords are shown to be copied.
bool LooksGrouped(const ZString& p) {
    // Four groups of four characters and three spaces make 19, with the spaces at 4, 9 and 14.
    return p.Length() == 19 && p.CharAt(4) == ' ' && p.CharAt(9) == ' ' && p.CharAt(14) == ' ';
}

} // namespace

ZString EMProtocol::NormalizeAppPassword(const EMAccount& account) {
    ZString p = account.passwordOrToken;
    p.Trim();
    if (!IsGmail(account) && !LooksGrouped(p)) return p;
    ZString stripped;
    for (int32_t i = 0; i < p.Length(); i++)
        if (p.CharAt(i) != ' ' && p.CharAt(i) != '\t') stripped.AppendChar(p.CharAt(i));
    // Only exactly 16 remaining characters count as an app password. Any other password keeps its
    // inner spaces, which may belong to it.
    if (stripped.Length() != 16) {
        stripped.SecureClear();
        return p;
    }
    p.SecureClear();
    return stripped;
}

ZString EMProtocol::LoginName(const EMAccount& account) {
    ZString name = account.username.IsEmpty() ? account.email : account.username;
    name.Trim();
    return name;
}

ZString EMProtocol::ImapQuoted(const char* text) {
    ZString out = ZString::FromCString("\"");
    for (const char* p = text ? text : ""; *p; p++) {
        // Escapes what would end or alter the quoted string: a"b becomes "a\"b".
        if (*p == '\\' || *p == '"') out.AppendChar('\\');
        out.AppendChar(*p);
    }
    out.AppendChar('"');
    return out;
}

// Stricter than ImapQuoted, which escapes a quote or backslash where this refuses it; bytes from
// 128 up pass.
bool EMProtocol::IsValidImapCredential(const char* text) {
    if (!text || !text[0]) return false;
    for (const char* p = text; *p; p++) {
        uint8_t c = uint8_t(*p);
        if (c < 32 || c == 127 || c == ' ' || c == '"' || c == '\\') return false;
    }
    return true;
}
