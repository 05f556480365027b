/*
 * Carries out the network sync inside the job: it opens a channel on the job's loop, lets the POP3
 * or IMAP steps fill the context, then writes the summary and sets ok last. Any earlier return
 * leaves ok unset here.
 */
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"

namespace {

void Summarise(EMSyncJobContext& c, bool pop3) {
    const EMAccount& account = *c.frame.account;
    const char* host = account.recvHost.CStr();
    unsigned port = pop3 ? EMProtocol::Pop3Port(account) : EMProtocol::ImapPort(account);
    // A test only reports the total, so its format takes one argument fewer than that of a sync.
    if (c.testOnly)
        ZString::Format(c.summary, pop3 ? kEMTextPop3TestSummary : kEMTextImapTestSummary, host,
                        port, c.total);
    else
        ZString::Format(c.summary, pop3 ? kEMTextPop3SyncSummary : kEMTextImapSyncSummary, host,
                        port, c.total, c.count);
}

} // namespace

void EMProtocol::SyncCoroutine(EMJobContext* frame) {
    EMSyncJobContext& context = *static_cast<EMSyncJobContext*>(frame->job);
    EMMailChannel channel(frame->loop);
    bool pop3 = frame->account->recvProto == kEMRecvPop3;
    bool read = pop3 ? EMPop3Sync(context, channel) : EMImapSync(context, channel);
    if (!read) return;
    // Checked even after a complete read, so a cancelled job ends with the cancel text and not as
    // a success.
    if (IsJobCancelled()) {
        frame->error.AssignCString(kEMTextJobCancelled);
        return;
    }
    Summarise(context, pop3);
    frame->ok = true;
}
