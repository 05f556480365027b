// The message members for writers that already know the sender's VIP flag
// (a query looks senders up through one contact index).
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZString.h"

void EMAppendMessageFields(ZString& out, const EMMessage& m, int32_t threadCount, bool isVipSender);
void EMAppendListItem(ZString& out, const EMMessage& m, int32_t threadCount, bool isVipSender);
