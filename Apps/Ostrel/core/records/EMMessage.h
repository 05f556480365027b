// A mail message as the store, the jobs, the message reader and writer and
// the page see it. Texts are UTF-8; times are Unix seconds.
#pragma once

#include <cstdint>

#include "EMAttachment.h"
#include "ZString.h"

// "PASS", shared by every record that holds it (one block for them all).
const ZString& EMAuthPassText();

struct EMMessage {
    ZString id; // "msg-" and a sequence number
    ZString accountId;
    ZString folderId;     // "INBOX", "SENT", "DRAFTS", "SPAM", "TRASH" or a custom id
    ZString uid;          // POP3 unique id, IMAP UID as text, or "sent-" and the id
    uint32_t imapUid = 0; // 0 when the message did not come from IMAP
    // The flags the folder counters read, in the record's first cache line
    // with folderId: a recount over every message then reads one line each.
    bool isRead = false;
    bool isStarred = false;
    bool isTodo = false;
    ZString remoteFolder;
    // The UIDVALIDITY of remoteFolder when imapUid was read; 0 = unknown,
    // which matches any (records stored before it was kept).
    uint32_t imapUidValidity = 0;
    bool bodyLoaded = true; // false: bodies are loaded from the message file on demand
    // The message file was missing or unreadable when the body was asked
    // for: the record holds no body, so no message file is written from it.
    bool bodyUnavailable = false;
    // The reader cut a header line or the header block of the message file
    // (hostile sizes): the record is not the whole message, so its file is
    // never rebuilt from it, and the source and export copy the file.
    bool headersCut = false;
    ZString messageId; // angle brackets included
    ZString inReplyTo;
    ZString references;
    ZString threadId;
    ZString fromName;
    ZString fromAddr;
    ZString toList;
    ZString ccList;
    ZString bccList; // never written into a header
    ZString replyTo;
    ZString subject;
    ZString snippet;
    ZString textBody;
    ZString htmlBody;
    ZString sanitizedHtml;
    ZString rawHeaders;
    int64_t dateSec = 0;
    uint64_t sizeBytes = 0;
    int32_t priority = 3; // 1 highest .. 5 lowest
    bool isPinned = false;
    bool isDraft = false;
    bool requestReadReceipt = false;
    bool readReceiptSent = false;
    bool isSeparateSend = false;
    int64_t scheduledSendSec = 0;
    bool todoCompleted = false;
    int64_t todoDueSec = 0;
    ZString todoNote;
    ZString stickyNote;
    ZString tags; // tag ids joined with "|"
    int32_t spamScore = 0;
    ZString spamReason;
    ZString spfStatus = EMAuthPassText();
    ZString dkimStatus = EMAuthPassText();
    ZString dmarcStatus = EMAuthPassText();
    EMAttachmentSlots attachments;
    int32_t attachmentCount = 0;
    bool hasCalendarInvite = false;
    ZString calendarEventId;
    ZString icsRaw;
    // Kept by the store so that threading normalises each subject once:
    // EMMime::NormalizeSubject of `subject`, and the subject text it was
    // made from (a changed subject no longer shares that text).
    ZString threadKey;
    ZString threadKeySource;

    // Copies every field, all 16 slots whatever the count; strings are shared.
    static EMMessage& Assign(EMMessage& target, const EMMessage& source);
    // Exchanges the records: the target gets the source's fields and the
    // source the target's former ones, so destroying both releases each
    // string once.
    static EMMessage& MoveAssign(EMMessage& target, EMMessage& source);
    // Fills the SPF, DKIM and DMARC statuses, spamScore (0-100) and
    // spamReason from the Authentication-Results fields, subject and text
    // body; the sender's white or black listing sets the score and reason.
    // A null message does nothing.
    static void ComputeSpamScore(EMMessage* message, bool senderWhiteListed,
                                 bool senderBlackListed);
};

// The separator of the tag ids in EMMessage::tags.
inline constexpr char kEMTagSeparator = '|';
