#include "EMReceiptJobs.h"

#include "EMBridge.h"
#include "EMJob.h"
#include "EMStoreCompose.h"

namespace {

// Only displaced jobs whose threads still run come beside the slot's one.
constexpr int32_t kMaxHeld = 16;

struct Held {
    EMJob* jobs[kMaxHeld] = {};
    int32_t count = 0;
};

Held& State() {
    static Held held;
    return held;
}

// Ended, and out of the send slot: answered by the pump, or displaced.
bool Ended(const EMJob* job) {
    return job->state.load() == EMJob::kDone && job != EMBridge::SlotJob(EMBridge::kSendSlot);
}

// What a displaced job delivered was never booked: its receipt went out.
void BookIfDelivered(EMJob* job) {
    if (job->booked || job->deliveredCount <= 0) return;
    EMStore::CommitSentMail(job->compose, job->outgoing, job->outgoingTraces, job->deliveredCount,
                            nullptr);
    job->booked = true;
}

void Drop(int32_t at) {
    Held& h = State();
    EMJob::Release(h.jobs[at]);
    h.jobs[at] = h.jobs[--h.count];
    h.jobs[h.count] = nullptr;
}

} // namespace

void EMReceiptJobs::Hold(EMJob* job) {
    Held& h = State();
    if (h.count == kMaxHeld) return; // OnItsWay refused the start
    job->refCount.fetch_add(1);
    h.jobs[h.count++] = job;
}

void EMReceiptJobs::Settle() {
    Held& h = State();
    for (int32_t at = h.count - 1; at >= 0; at--) {
        if (!Ended(h.jobs[at])) continue;
        BookIfDelivered(h.jobs[at]);
        Drop(at);
    }
}

bool EMReceiptJobs::OnItsWay(const ZString& messageId) {
    Settle();
    const Held& h = State();
    if (h.count == kMaxHeld) return true; // no room to guard another
    if (messageId.IsEmpty()) return false;
    for (int32_t at = 0; at < h.count; at++)
        if (h.jobs[at]->compose.receiptFor.Equals(messageId)) return true;
    return false;
}

void EMReceiptJobs::ReleaseAll() {
    Settle();
    while (State().count > 0)
        Drop(State().count - 1);
}
