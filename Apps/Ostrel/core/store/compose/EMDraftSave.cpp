// Drafts: the compose record kept in "DRAFTS" until it is sent.
#include "EMComposeParts.h"
#include "EMDemoValues.h"
#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"
#include "ZTime.h"

namespace {

constexpr int32_t kSnippetBytes = 140;

// Overwrites what the compose record decides and leaves the rest of d alone. d.id must be set
// before the call, because a draft without a thread uses its own id as the thread.
void DraftFields(EMMessage& d, const EMCompose& c, const EMAccount& account) {
    d.accountId = account.id;
    d.bodyLoaded = true;
    d.bodyUnavailable = false;
    d.folderId = ZString::FromCString("DRAFTS");
    d.isDraft = true;
    d.isRead = true;
    d.fromName = account.displayName;
    d.fromAddr = account.email;
    d.toList = c.toList;
    d.ccList = c.ccList;
    d.bccList = c.bccList;
    d.inReplyTo = c.inReplyTo;
    d.references = c.references;
    d.subject = c.subject.IsEmpty() ? ZString::FromCString("(无主题草稿)") : c.subject;
    // HTML comes first: a text-only record gets its HTML from the text, and an HTML-only record
    // then gets its text from the d.htmlBody set here.
    d.htmlBody = c.htmlBody.IsEmpty() ? EMMime::TextToHtml(c.textBody.CStr()) : c.htmlBody;
    d.textBody = c.textBody.IsEmpty() ? EMMime::HtmlToText(d.htmlBody.CStr()) : c.textBody;
    EMUtf8Prefix(d.snippet, d.textBody, kSnippetBytes);
    d.dateSec = ZTime::NowUnix();
    d.priority = c.priority == 0 ? 3 : c.priority;
    d.requestReadReceipt = c.requestReceipt;
    d.isSeparateSend = c.separateSend;
    d.scheduledSendSec = c.scheduledSendSec;
    d.threadId = c.threadId.IsEmpty() ? d.id : c.threadId;
    EMCopyComposeAttachments(d, c);
    // An estimate: both body lengths plus a flat 512, so bodies of 100 and 200 give 812.
    // Attachments are not counted.
    d.sizeBytes = uint64_t(d.textBody.Length()) + uint64_t(d.htmlBody.Length()) + 512;
}

} // namespace

namespace EMStore {

bool SaveDraft(const EMCompose& compose, ZString* outDraftId, ZString* error) {
    const EMAccount* account = EMComposeAccount(compose.accountId.CStr());
    if (!account) return EMFail(error, kEMTextNoAccount);
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMFindDraft(compose.draftId);
    // Room is made before any file is written, so a full store fails early; the AppendMessage
    // below relies on it.
    if (at < 0 && !ReserveMessages(s.messages.count + 1)) return EMFail(error, kEMTextStoreFull);
    EMMessage draft;
    if (at >= 0) {
        // Working on a copy keeps the id and Message-ID of the stored draft, and leaves that draft
        // as it was if writing the file fails.
        EMMessage::Assign(draft, s.messages.items[at]);
    } else {
        NewId(draft.id, "msg");
        EMMakeMessageId(draft.messageId, draft.id, ZTime::NowUnix());
    }
    DraftFields(draft, compose, *account);
    ZString path;
    MessageFilePath(path, draft.id.CStr());
    // With no emlDir the draft lives in the store alone. The file is written before the slot is
    // touched.
    if (!s.emlDir.IsEmpty() && !EMMime::WriteEmlFile(draft, path.CStr(), error)) return false;
    EMMessage* slot = at >= 0 ? &s.messages.items[at] : AppendMessage();
    EMMessage::MoveAssign(*slot, draft);
    // Read from the slot, as draft has been moved from by now.
    if (outDraftId) *outDraftId = slot->id;
    RecountFolders();
    Save();
    return true;
}

} // namespace EMStore
