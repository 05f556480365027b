// The records that exist only inside the mail store: folders, tags, rules,
// signatures, compose templates, the result of a send and a message list
// query. Plain structures; Assign copies every field, MoveAssign exchanges
// two records so that each string is released once.
#pragma once

#include <cstdint>

#include "ZString.h"

// A mail folder. The system folders have fixed ids ("INBOX" ... "TRASH");
// user folders are "fld-" and a number. Folders are shared by all accounts.
struct EMFolder {
    ZString id;
    ZString accountId; // "*" for every folder the store makes
    ZString name;      // Chinese display name
    ZString nameEn;
    ZString role; // "inbox" ... "trash", or "custom" for user folders
    ZString icon;
    ZString color;           // "#" and six hex digits
    int32_t unreadCount = 0; // counters are recomputed, never stored
    int32_t totalCount = 0;
    int32_t order = 100; // sort position

    static EMFolder& Assign(EMFolder& target, const EMFolder& source);
    static EMFolder& MoveAssign(EMFolder& target, EMFolder& source);
};

struct EMTag {
    ZString id;
    ZString name;
    ZString color;

    static EMTag& Assign(EMTag& target, const EMTag& source);
    static EMTag& MoveAssign(EMTag& target, EMTag& source);
};

// A mail rule: one condition and the actions applied when it matches.
struct EMRule {
    ZString id;
    ZString name;
    bool enabled = true;
    bool stopProcessing = false;
    ZString condField = ZString::FromCString("FROM");
    ZString condOp = ZString::FromCString("CONTAINS");
    ZString condValue;
    ZString subjectRegex;
    ZString actionMoveFolder; // folder id or empty
    ZString actionAddTag;     // tag id or empty
    bool actionMarkRead = false;
    bool actionMarkStarred = false;
    bool actionSetTodo = false;
    int32_t actionSetPriority = 0; // 0 leaves the priority as it is
    ZString actionAutoReply;
    int32_t hitCount = 0;

    static EMRule& Assign(EMRule& target, const EMRule& source);
    static EMRule& MoveAssign(EMRule& target, EMRule& source);
};

struct EMSignature {
    ZString id;
    ZString name;
    ZString roleTitle;
    ZString company;
    ZString htmlContent;
    bool isDefaultNew = false;
    bool isDefaultReply = false;

    static EMSignature& Assign(EMSignature& target, const EMSignature& source);
    static EMSignature& MoveAssign(EMSignature& target, EMSignature& source);
};

// Stationery for compose; htmlBodyTpl holds "{{BODY}}" where the body goes.
struct EMTemplate {
    ZString id;
    ZString name;
    ZString category; // "stationery", "report" or "meeting"
    ZString subjectTpl;
    ZString htmlBodyTpl;
    ZString accentColor;
    ZString headerBanner;

    static EMTemplate& Assign(EMTemplate& target, const EMTemplate& source);
    static EMTemplate& MoveAssign(EMTemplate& target, EMTemplate& source);
};

struct EMSendResult {
    bool ok = false;
    int32_t sentCount = 0;
    ZString firstSentMsgId;
    ZString smtpStatusText;
    ZString transcript;
    ZString error;
};

// A message list query as the page asks it.
struct EMMessageQuery {
    ZString accountId;
    ZString folderId;
    ZString tagId;
    ZString contactEmail;
    ZString searchKeyword;
    ZString searchScope;
    bool unreadOnly = false;
    bool starredOnly = false;
    bool hasAttachmentOnly = false;
    bool todoOnly = false;
    bool groupByThread = false;
    ZString sortBy;
    int32_t offset = 0;
    int32_t limit = 0;
};
