// Pieces shared by the compose, draft and reply operations.
#pragma once

#include <cstdint>

#include "EMAccount.h"
#include "EMCompose.h"
#include "EMMessage.h"
#include "EMTextCut.h"
#include "ZString.h"

inline constexpr char kEMTextBadCompose[] = "Invalid compose parameters";
inline constexpr char kEMTextNoAccount[] = "Account not found";
inline constexpr char kEMTextNoRecipient[] = "请至少填写一位有效的收件人邮箱地址";
inline constexpr char kEMTextStoreFull[] = "Message store full";

// The stored account with exactly this id, or null (also for null or "").
const EMAccount* EMComposeAccount(const char* accountId);
// "<" now "." id "@" mail domain ">".
void EMMakeMessageId(ZString& out, const ZString& id, int64_t now);
// The compose's attachment slots 0 .. min(count, 16) - 1; a slot without
// an id gets a fresh "att-" id. The count is the compose's, within 0..16.
void EMCopyComposeAttachments(EMMessage& message, const EMCompose& compose);
// The index of the first message with this id that is a draft, or -1.
int32_t EMFindDraft(const ZString& id);
