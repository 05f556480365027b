// Compose and send bookkeeping: the messages a compose record becomes, the
// booking of what the SMTP job delivered, drafts, quick replies, read
// receipts and the answer to an invitation. The account named by a compose
// or draft must be stored: an empty or unknown one is refused, never
// replaced by another account. Refusals change no record and no file.
#pragma once

#include <cstdint>

#include "EMAccount.h"
#include "EMCompose.h"
#include "EMEvent.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMStoreRecords.h"
#include "ZString.h"

// A read receipt's subject: this, then the subject of the message it answers.
inline constexpr char kEMReadReceiptSubjectPrefix[] = "已读回执 (Read Receipt): ";

namespace EMStore {

// The HTML body: htmlBody (or the text body as HTML), then the signature
// named by signatureId (else the account's signatureText in the house
// style), wrapped in the stationery template named by stationeryId at
// every "{{BODY}}" (a template without it replaces the body).
void BuildComposeHtml(ZString& out, const EMCompose& compose);

// The messages to send, not yet stored: one, or one per To recipient for a
// separate send to two or more (each with its own greeting), at most
// `capacity`. Ids come from the one counter in the order message,
// attachments, invitation event; only the first message's invitation is
// stored in the calendar (and saved). False with an error text for missing
// outputs, an unknown account, or no valid To address.
bool BuildOutgoingMessages(const EMCompose& compose, EMAccount* outAccount, EMMessage* outMessages,
                           int32_t capacity, int32_t* outCount, ZString* error);

// Books the delivered messages (their traces too, when given) into "SENT",
// harvests their To contacts and removes the draft the compose names
// (only an existing draft). `failedRecipients`, when not empty, names the
// recipients the job could not deliver to: the delivered copies are still
// booked, the draft is kept and the result's error names them. At 50,000
// stored messages the rest are not booked and the result's error says so.
// A delivered read receipt marks the message it answers. Recounts and
// saves. The status text of a demo account's send says the message stayed
// in the demo workspace, never that it was delivered.
// True when every message was booked and none failed.
bool CommitSentMail(const EMCompose& compose, const EMMessage* messages, const EMProtoTrace* traces,
                    int32_t count, EMSendResult* result, const char* failedRecipients = nullptr);

// Builds, submits each message through the SMTP job in order and books what
// was delivered (with the server's bytes as the message file, demo accounts
// aside). A failure stops the send: the copies already accepted are booked,
// the draft is kept, and the error names the recipients that failed and
// those not yet sent besides the job's text.
bool SendComposedMail(const EMCompose& compose, EMSendResult* result);
// BuildQuickReply, then SendComposedMail.
bool QuickReplyMail(const char* messageId, const char* replyText, bool replyAll,
                    EMSendResult* result);

// A reply to the stored message: to its sender, with replyAll also its
// other To recipients (not the user's own addresses) and its Cc; subject
// "Re: " and the thread key; In-Reply-To, References and thread kept.
bool BuildQuickReply(const char* messageId, const char* replyText, bool replyAll, EMCompose* out,
                     ZString* error);
// Fills the receipt to the message's sender. The message is marked as
// answered only when CommitSentMail is handed the delivered receipt: a
// send that fails leaves the request open. False for an unknown id, and
// with an error text for a message whose receipt was sent.
bool BuildReadReceipt(const char* messageId, EMCompose* out, ZString* error = nullptr);

// Stores the compose as a draft in "DRAFTS": draftId updates that draft
// when it names one, otherwise a new draft is made. The message file is
// written before the record changes; recounts and saves. False with an
// error text for an unknown account, a full store or a failed write.
bool SaveDraft(const EMCompose& compose, ZString* outDraftId, ZString* error = nullptr);

// The answer value that asks for the organiser's cancellation to be
// applied (ApplyInviteCancellation) rather than answered; no PARTSTAT has
// this name.
inline constexpr char kEMApplyCancellation[] = "CANCELLED";

// Records the user's answer (ACCEPTED, TENTATIVE or DECLINED) to the
// invitation carried by the message, in the calendar's event of it;
// kEMApplyCancellation goes to ApplyInviteCancellation. The store's own
// message (its sent copy, a demo seed) answers the event made here that it
// was made with, and its iCalendar and file become the REPLY. An
// invitation from outside keeps its iCalendar and its file as they came:
// its event is the one from outside that it was linked to or that has its
// UID and organiser (added from it when there is none, recording the
// message and what the organiser sent), never one made here. The same
// version again changes the answer alone; a newer one (SEQUENCE, then
// DTSTAMP) takes what the organiser changed since the last sending the
// event keeps and keeps the user's notes; an event whose version is not
// known is never moved. Nothing is sent. False when either text is empty,
// there is no such invitation, or its event can be neither found nor
// added; false with the reason in `error` (a sentence for the user) for
// any other answer, and for an invitation from outside that is not a
// request, is older than its event, names an event made here or speaks of
// one occurrence of a repeating meeting.
bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent,
                     ZString* error = nullptr);
// The organiser's cancellation carried by the message marks the meeting
// cancelled in the calendar, its time kept, when the event came from
// outside, has the same organiser and is not newer than the cancellation
// (which becomes the version it holds; an unknown version counts as not
// newer), and the cancellation is of the whole meeting; what the organiser
// sent stays as it was. Nothing is sent. False for no
// such message or invitation; false with the reason in `error` when the
// message is no cancellation or may not change the event.
bool ApplyInviteCancellation(const char* messageId, EMEvent* outEvent, ZString* error = nullptr);

} // namespace EMStore
