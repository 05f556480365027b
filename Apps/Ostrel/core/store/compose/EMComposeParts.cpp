/*
 * Shared steps for building drafts and outgoing mail: finding the account or draft in the store by
 * id, making a Message-ID and copying attachments. EMComposeAccount and EMFindDraft hand back a
 * pointer or index into the live store tables, not a copy.
 */
#include "EMComposeParts.h"

#include "EMMailDomain.h"
#include "EMStoreBlock.h"
#include "EMStoreTables.h"

const EMAccount* EMComposeAccount(const char* accountId) {
    EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    int32_t at = EMStoreFindId(accounts, accountId);
    return at < 0 ? nullptr : &accounts.items[at];
}

void EMMakeMessageId(ZString& out, const ZString& id, int64_t now) {
    ZString::Format(out, "<%lld.%s@%s>", (long long)now, id.CStr(), kEMMailDomain);
}

void EMCopyComposeAttachments(EMMessage& message, const EMCompose& compose) {
    int32_t n = compose.attachmentCount < 0 ? 0 : compose.attachmentCount;
    if (n > kEMMaxAttachments) n = kEMMaxAttachments;
    for (int32_t i = 0; i < n; i++) {
        EMAttachment::Assign(message.attachments[i], compose.attachments[i]);
        // The new id goes to the message's copy only; the compose record is const and keeps its
        // empty one.
        if (message.attachments[i].id.IsEmpty()) EMStore::NewId(message.attachments[i].id, "att");
    }
    message.attachmentCount = n;
}

int32_t EMFindDraft(const ZString& id) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t at = EMStoreFindId(messages, id.CStr(), id.Length());
    // The id of a message that is not a draft counts as not found, so SaveDraft adds a new message
    // instead of overwriting that mail.
    return at >= 0 && messages.items[at].isDraft ? at : -1;
}
