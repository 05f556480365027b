/*
 * Turns fetched bytes into an INBOX message of the account with a spam score, then moves it into
 * the job's output arrays; bytes that do not parse and an output without room both give false.
 */
#include "EMAccount.h"
#include "EMMessage.h"
#include "EMMimeReader.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"

bool EMParseSyncedMessage(const ZBytes& bytes, const EMAccount& account, EMMessage* out) {
    if (bytes.Size() <= 0) return false;
    ZString error;
    if (!EMMime::ParseEml(bytes.Data(), uint32_t(bytes.Size()), out, &error)) return false;
    out->accountId = account.id;
    out->folderId.AssignCString("INBOX");
    EMMessage::ComputeSpamScore(out, false, false);
    return true;
}

bool EMKeepSyncedMessage(EMSyncJobContext& context, EMMessage& message, const ZBytes& bytes) {
    if (!context.messages || context.count >= context.capacity) return false;
    context.bodies.Keep(message);
    EMMessage::MoveAssign(context.messages[context.count], message);
    if (context.state && context.state->rawMessages)
        context.state->rawMessages[context.count] = bytes;
    // Raised last, since until here count is the shared index of the message and its raw bytes.
    context.count++;
    return true;
}
