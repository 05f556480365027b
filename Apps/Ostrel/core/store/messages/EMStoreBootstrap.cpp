// The bootstrap object: what the page needs to draw itself at start.
#include "EMContactIndex.h"
#include "EMJsonMembers.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "ZSecretStore.h"

namespace {

// Builds one JSON object in memory from the shared store block. The entry point recounts the
// folders, writes a few application values, then has one helper per section append to the same
// string: accounts, folders, tags, smart counts and store notices. Account counters are worked out
// while each account is written, whereas folder counters are read from the folder records, which
// is why the recount has to come first.
struct AccountCounts {
    int32_t inboxUnread = 0, inboxTotal = 0, sent = 0, drafts = 0, spam = 0, trash = 0;
};

// Walks the whole message table for one account, so 3 accounts and 1,000 messages mean 3,000
// visits. The counters kept on the folders can't serve here, since they add up messages by folder
// id across accounts. A message in any folder other than the five tested adds to no counter.
AccountCounts CountFor(const ZString& accountId) {
    AccountCounts c;
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (!m.accountId.Equals(accountId)) continue;
        if (EMIsText(m.folderId, "INBOX")) {
            c.inboxTotal++;
            // The negated flag adds 1 for an unread message and 0 for a read one, so the unread
            // count can't exceed the inbox total.
            c.inboxUnread += !m.isRead;
        }
        c.sent += EMIsText(m.folderId, "SENT");
        c.drafts += EMIsText(m.folderId, "DRAFTS");
        c.spam += EMIsText(m.folderId, "SPAM");
        c.trash += EMIsText(m.folderId, "TRASH");
    }
    return c;
}

// Every field but the secrets, then the account's message counters.
void WriteAccount(ZString& out, const EMAccount& a) {
    // No commas are written between members here; separators are left to the EMJson helpers.
    out.AppendChar('{');
    EMJsonString(out, "id", a.id);
    EMJsonString(out, "email", a.email);
    EMJsonString(out, "displayName", a.displayName);
    EMJsonString(out, "providerId", a.providerId);
    EMJsonString(out, "avatarColor", a.avatarColor);
    EMJsonInt(out, "recvProto", a.recvProto);
    // Any protocol value other than kEMRecvPop3 is reported as IMAP4rev1.
    EMJsonString(out, "recvProtoName",
                 ZString::FromCString(a.recvProto == kEMRecvPop3 ? "POP3" : "IMAP4rev1"));
    EMJsonString(out, "recvHost", a.recvHost);
    EMJsonUInt(out, "recvPort", a.recvPort);
    EMJsonInt(out, "recvSecurity", a.recvSecurity);
    EMJsonString(out, "smtpHost", a.smtpHost);
    EMJsonUInt(out, "smtpPort", a.smtpPort);
    EMJsonInt(out, "smtpSecurity", a.smtpSecurity);
    EMJsonInt(out, "saslMech", a.saslMech);
    EMJsonString(out, "username", a.username);
    EMJsonInt(out, "proxyType", a.proxyType);
    EMJsonString(out, "proxyHost", a.proxyHost);
    EMJsonUInt(out, "proxyPort", a.proxyPort);
    EMJsonString(out, "proxyUser", a.proxyUser);
    EMJsonString(out, "signatureText", a.signatureText);
    EMJsonBool(out, "keepCopyOnServer", a.keepCopyOnServer);
    EMJsonBool(out, "allowInsecureTls", a.allowInsecureTls);
    EMJsonString(out, "defaultSigId", a.defaultSigId);
    EMJsonString(out, "replySigId", a.replySigId);
    EMJsonInt(out, "lastSyncSec", a.lastSyncSec);
    EMJsonString(out, "lastStatus", a.lastStatus);
    AccountCounts c = CountFor(a.id);
    EMJsonInt(out, "inboxUnread", c.inboxUnread);
    EMJsonInt(out, "inboxTotal", c.inboxTotal);
    EMJsonInt(out, "sentCount", c.sent);
    EMJsonInt(out, "draftsCount", c.drafts);
    EMJsonInt(out, "spamCount", c.spam);
    EMJsonInt(out, "trashCount", c.trash);
    out.AppendChar('}');
}

void WriteFolder(ZString& out, const EMFolder& f) {
    out.AppendChar('{');
    EMJsonString(out, "id", f.id);
    EMJsonString(out, "name", f.name);
    EMJsonString(out, "nameEn", f.nameEn);
    EMJsonString(out, "role", f.role);
    EMJsonString(out, "icon", f.icon);
    EMJsonString(out, "color", f.color);
    // Both counters are copied as stored, so they are only as fresh as the last recount.
    EMJsonInt(out, "unreadCount", f.unreadCount);
    EMJsonInt(out, "totalCount", f.totalCount);
    out.AppendChar('}');
}

void WriteTag(ZString& out, const EMTag& t) {
    out.AppendChar('{');
    EMJsonString(out, "id", t.id);
    EMJsonString(out, "name", t.name);
    EMJsonString(out, "color", t.color);
    out.AppendChar('}');
}

template <class Record, class Write>
void AppendArray(ZString& out, const char* name, const EMStoreTable<Record>& table, Write write) {
    EMJsonName(out, name);
    EMJsonRecords(out, table, write);
}

// Over the messages outside Trash and Spam.
void AppendSmartCounts(ZString& out) {
    const EMStoreBlock& s = EMStoreState();
    // Built once before the loop, so each sender is looked up in the index.
    EMContactIndex contacts;
    contacts.Build();
    int32_t unread = 0, starred = 0, todo = 0, withAttach = 0, vip = 0;
    for (int32_t i = 0; i < s.messages.count; i++) {
        const EMMessage& m = s.messages.items[i];
        if (EMIsText(m.folderId, "TRASH") || EMIsText(m.folderId, "SPAM")) continue;
        // The counts overlap: an unread, starred message with an attachment adds 1 to three of
        // them.
        unread += !m.isRead;
        starred += m.isStarred;
        todo += m.isTodo && !m.todoCompleted;
        withAttach += m.attachmentCount > 0;
        vip += contacts.IsVip(m.fromAddr);
    }
    ZString counts;
    // The four totals are whole table sizes. With 10 messages, 3 of them in Trash, totalMessages
    // is 10 while the first five counts look at 7.
    ZString::Format(counts,
                    "{\"unread\":%d,\"starred\":%d,\"todo\":%d,\"withAttach\":%d,\"vip\":%d,"
                    "\"totalMessages\":%d,\"totalContacts\":%d,\"totalEvents\":%d,"
                    "\"totalRules\":%d}",
                    unread, starred, todo, withAttach, vip, s.messages.count, s.contacts.count,
                    s.events.count, s.rules.count);
    EMJsonName(out, "smartCounts");
    out.Append(counts);
}

// One entry per line of the start-up report, in the user's words.
void AppendStoreIssues(ZString& out) {
    ZString report;
    EMStore::GetOpenNotices(report);
    EMJsonName(out, "storeIssues");
    out.AppendChar('[');
    int32_t start = 0, entries = 0;
    // For "a\n\nb" the pieces are "a", an empty one that is dropped, and "b", giving ["a","b"]. An
    // empty report gives [].
    while (start < report.Length()) {
        int32_t end = report.FindCharFrom('\n', start);
        // The last line may have no newline, so it runs to the end of the report.
        if (end < 0) end = report.Length();
        ZString line;
        report.Substr(line, start, end - start);
        if (!line.IsEmpty()) {
            // Only kept lines are counted, so a leading blank line leaves no stray comma.
            if (entries++ > 0) out.AppendChar(',');
            EMJsonQuoted(out, line);
        }
        // Stepping past the newline moves the scan forward even after an empty line.
        start = end + 1;
    }
    out.AppendChar(']');
}

} // namespace

namespace EMStore {

void GetBootstrapJson(ZString& out) {
    // Must run before WriteFolder reads the counters.
    RecountFolders();
    const EMStoreBlock& s = EMStoreState();
    ZString text = ZString::FromCString("{");
    EMJsonString(text, "appName", ZString::FromCString("霁屿邮件"));
    EMJsonString(text, "appNameEn", ZString::FromCString("Brenlow Mail"));
    EMJsonString(text, "version", ZString::FromCString("1.0.11"));
    EMJsonString(text, "lang", s.language);
    EMJsonString(text, "dataRootDir", s.dataRoot);
    EMJsonBool(text, "secretStoreAvailable", ZSecretStore::IsAvailable());
    AppendArray(text, "accounts", s.accounts, WriteAccount);
    AppendArray(text, "folders", s.folders, WriteFolder);
    AppendArray(text, "tags", s.tags, WriteTag);
    AppendSmartCounts(text);
    AppendStoreIssues(text);
    text.AppendChar('}');
    // The caller's string is replaced only once the object is closed.
    out = text;
}

} // namespace EMStore
