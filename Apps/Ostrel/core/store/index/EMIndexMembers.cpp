/*
 * Lists the message fields an index line holds, so that the reader and the writer work from one
 * table. Entry order is the order written and the order the reader expects: a line in another
 * order is still read, by name search, but no longer counts as canonical. An entry's position is
 * also its bit in the reader's 64-bit set of members seen, so the table cannot grow past 64
 * entries.
 */
#include "EMIndexMembers.h"

// The field's own name becomes the JSON name, so renaming a field makes the reader skip its value
// in lines already written. sizeof counts the terminator: "tags" gives 5 - 1 = 4.
#define EM_TEXT(field, how)                                                                        \
    {                                                                                              \
        .name = #field, .nameLength = sizeof #field - 1, .kind = kEMIndexText, .use = how,         \
        .text = &EMMessage::field                                                                  \
    }
// The kind and the pointer must agree, as kEMIndexInt64 does with i64: reader and writer pick the
// pointer by the kind alone.
#define EM_NUMBER(field, kindName, member)                                                         \
    {                                                                                              \
        .name = #field, .nameLength = sizeof #field - 1, .kind = kindName, .use = kEMIndexPlain,   \
        .member = &EMMessage::field                                                                \
    }
#define EM_BOOL(field)                                                                             \
    {                                                                                              \
        .name = #field, .nameLength = sizeof #field - 1, .kind = kEMIndexBool,                     \
        .use = kEMIndexPlain, .flag = &EMMessage::field                                            \
    }

const EMIndexMember kEMIndexMembers[kEMIndexMemberCount] = {
    EM_TEXT(id, kEMIndexPlain),
    EM_TEXT(accountId, kEMIndexAccount),
    EM_TEXT(folderId, kEMIndexShared),
    EM_TEXT(uid, kEMIndexPlain),
    EM_NUMBER(imapUid, kEMIndexUInt32, u32),
    EM_TEXT(remoteFolder, kEMIndexShared),
    EM_TEXT(messageId, kEMIndexPlain),
    EM_TEXT(threadId, kEMIndexPlain),
    EM_TEXT(fromName, kEMIndexShared),
    EM_TEXT(fromAddr, kEMIndexShared),
    EM_TEXT(toList, kEMIndexShared),
    EM_TEXT(ccList, kEMIndexShared),
    EM_TEXT(subject, kEMIndexPlain),
    EM_TEXT(snippet, kEMIndexPlain),
    EM_NUMBER(dateSec, kEMIndexInt64, i64),
    EM_NUMBER(sizeBytes, kEMIndexUInt64, u64),
    EM_NUMBER(priority, kEMIndexInt32, i32),
    EM_BOOL(isRead),
    EM_BOOL(isStarred),
    EM_BOOL(isPinned),
    EM_BOOL(isDraft),
    EM_BOOL(isTodo),
    EM_BOOL(todoCompleted),
    EM_NUMBER(todoDueSec, kEMIndexInt64, i64),
    EM_TEXT(todoNote, kEMIndexPlain),
    EM_TEXT(stickyNote, kEMIndexPlain),
    EM_TEXT(tags, kEMIndexShared),
    EM_NUMBER(spamScore, kEMIndexInt32, i32),
    EM_TEXT(spfStatus, kEMIndexShared),
    EM_TEXT(dkimStatus, kEMIndexShared),
    EM_TEXT(dmarcStatus, kEMIndexShared),
    EM_NUMBER(attachmentCount, kEMIndexInt32, i32),
    EM_BOOL(hasCalendarInvite),
    EM_TEXT(calendarEventId, kEMIndexPlain),
    EM_NUMBER(imapUidValidity, kEMIndexUInt32, u32),
    EM_BOOL(requestReadReceipt),
    EM_BOOL(readReceiptSent),
};
