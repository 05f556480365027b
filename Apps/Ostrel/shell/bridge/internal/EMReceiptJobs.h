// The read receipts on their way. A receipt's send job is held here from
// its start until its thread has ended and the store knows the outcome,
// so that a second receipt is refused meanwhile: a start would displace
// the first from the send slot while it may still go out. The pump books a
// delivered job it answers; a job displaced from the slot is booked here
// once its thread ended. One that ended undelivered lets the message ask
// again. UI thread only.
#pragma once

#include "ZString.h"

struct EMJob;

namespace EMReceiptJobs {

// Takes a reference to a started receipt job (compose.receiptFor set).
void Hold(EMJob* job);
// Settles the jobs that ended, then tells whether the message's receipt is
// still on its way (also true while so many are held that no other could be).
bool OnItsWay(const ZString& messageId);
// Books what the ended jobs delivered and lets go of them.
void Settle();
// At shut-down, after the job threads were waited for: settles, then lets
// go of every job still held.
void ReleaseAll();

} // namespace EMReceiptJobs
