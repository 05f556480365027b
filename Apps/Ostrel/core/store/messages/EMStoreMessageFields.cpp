// The members shared by list items and the detail object.
#include "EMJsonMembers.h"
#include "EMMessageJson.h"
#include "EMMimeDate.h"
#include "EMStoreMessageJson.h"
#include "EMStoreQuery.h"

// Appends to out without braces, so a caller can open the object itself and put further members
// after these. threadCount and isVipSender are parameters because the message record does not
// supply them: the caller works them out first.
void EMAppendMessageFields(ZString& out, const EMMessage& m, int32_t threadCount,
                           bool isVipSender) {
    EMJsonString(out, "id", m.id);
    EMJsonString(out, "accountId", m.accountId);
    EMJsonString(out, "folderId", m.folderId);
    EMJsonString(out, "uid", m.uid);
    EMJsonUInt(out, "imapUid", m.imapUid);
    EMJsonString(out, "remoteFolder", m.remoteFolder);
    EMJsonString(out, "messageId", m.messageId);
    EMJsonString(out, "threadId", m.threadId);
    EMJsonInt(out, "threadCount", threadCount);
    EMJsonString(out, "fromName", m.fromName);
    EMJsonString(out, "fromAddr", m.fromAddr);
    EMJsonString(out, "toList", m.toList);
    EMJsonString(out, "ccList", m.ccList);
    EMJsonString(out, "subject", m.subject);
    EMJsonString(out, "snippet", m.snippet);
    EMJsonInt(out, "dateSec", m.dateSec);
    // The same dateSec goes out twice, above as a number of seconds and here as a formatted mail
    // date.
    EMJsonString(out, "dateRfc2822", EMMime::FormatRfc5322Date(m.dateSec));
    EMJsonUInt(out, "sizeBytes", m.sizeBytes);
    EMJsonInt(out, "priority", m.priority);
    EMJsonBool(out, "isRead", m.isRead);
    EMJsonBool(out, "isStarred", m.isStarred);
    EMJsonBool(out, "isPinned", m.isPinned);
    EMJsonBool(out, "isDraft", m.isDraft);
    EMJsonBool(out, "requestReadReceipt", m.requestReadReceipt);
    EMJsonBool(out, "readReceiptSent", m.readReceiptSent);
    EMJsonBool(out, "isSeparateSend", m.isSeparateSend);
    EMJsonInt(out, "scheduledSendSec", m.scheduledSendSec);
    EMJsonBool(out, "isTodo", m.isTodo);
    EMJsonBool(out, "todoCompleted", m.todoCompleted);
    EMJsonInt(out, "todoDueSec", m.todoDueSec);
    EMJsonString(out, "todoNote", m.todoNote);
    EMJsonString(out, "stickyNote", m.stickyNote);
    EMJsonString(out, "tags", m.tags);
    EMJsonInt(out, "spamScore", m.spamScore);
    EMJsonString(out, "spfStatus", m.spfStatus);
    EMJsonString(out, "dkimStatus", m.dkimStatus);
    EMJsonString(out, "dmarcStatus", m.dmarcStatus);
    EMJsonInt(out, "attachmentCount", m.attachmentCount);
    EMJsonBool(out, "hasCalendarInvite", m.hasCalendarInvite);
    EMJsonBool(out, "isVipSender", isVipSender);
}

// Adds one complete object to the end of out and no comma, so whoever writes several items in a
// row has to put the separators between them.
void EMAppendListItem(ZString& out, const EMMessage& m, int32_t threadCount, bool isVipSender) {
    out.AppendChar('{');
    EMAppendMessageFields(out, m, threadCount, isVipSender);
    out.AppendChar('}');
}

namespace EMStore {

// Unlike the EMAppend functions, this one replaces what out held. The VIP flag is looked up in the
// address book on each call, at the cost of a scan over the contacts.
void MessageFieldsJson(ZString& out, const EMMessage& message, int32_t threadCount) {
    bool vip = false;
    // Only the VIP flag is wanted, so the other two are passed as null. A sender who is empty or
    // not in the address book leaves vip false.
    LookupContactFlags(message.fromAddr.CStr(), &vip, nullptr, nullptr);
    ZString text;
    EMAppendMessageFields(text, message, threadCount, vip);
    // out is assigned only once the text is complete, so the message's own strings have all been
    // read before out changes.
    out = text;
}

// The same steps as MessageFieldsJson, but the result is a whole object with its braces; here too
// the earlier content of out is replaced.
void MessageListItemJson(ZString& out, const EMMessage& message, int32_t threadCount) {
    bool vip = false;
    LookupContactFlags(message.fromAddr.CStr(), &vip, nullptr, nullptr);
    ZString text;
    EMAppendListItem(text, message, threadCount, vip);
    out = text;
}

} // namespace EMStore
