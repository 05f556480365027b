// What the page sends to save a draft or send a message.
#pragma once

#include <cstdint>

#include "EMAttachment.h"
#include "ZString.h"

struct EMCompose {
    ZString draftId; // empty for a new message
    ZString accountId;
    ZString toList; // mailboxes as typed, separated by commas or semicolons
    ZString ccList;
    ZString bccList;
    ZString subject;
    ZString htmlBody;
    ZString textBody;
    ZString inReplyTo;
    ZString references;
    ZString threadId;
    ZString signatureId;
    ZString stationeryId;
    int32_t priority = 3;
    bool requestReceipt = false;
    bool separateSend = false;
    int64_t scheduledSendSec = 0; // 0 = now
    EMAttachment attachments[kEMMaxAttachments];
    int32_t attachmentCount = 0;
    bool attachMeetingIcs = false; // an invitation built from the meeting fields
    ZString meetingTitle;
    ZString meetingLocation;
    int64_t meetingStartSec = 0;
    int64_t meetingEndSec = 0;
    // A read receipt: the id of the message it answers, marked as answered
    // once the delivered receipt is booked. Set by the store, never by the page.
    ZString receiptFor;

    // Exchanges the records, all 16 slots included.
    static EMCompose& MoveAssign(EMCompose& target, EMCompose& source);
};
