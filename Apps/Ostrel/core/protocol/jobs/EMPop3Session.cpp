/*
 * Carries one POP3 command at a time over the channel and hands fetched mail to the sync job.
 * Round logs, writes and wipes a command, then lets the channel read the reply into the engine,
 * where callers find the status or body. Fetch does the same for whole messages or headers, but
 * keeps their text out of the transcript. Held and Room answer from the job context whether a key
 * is known and whether more mail may be taken.
 */
#include "EMPop3Session.h"

#include "EMJobFrame.h"
#include "EMMessage.h"
#include "EMProtocolText.h"
#include "EMSyncSteps.h"

namespace {

constexpr uint32_t kRetrTimeoutMs = 12000;

} // namespace

int32_t EMPop3Session::Round(ZBytes& command, const char* secret, uint32_t timeoutMs, bool log) {
    if (command.IsNull()) return ZPOP3Client::kFailed;
    EMProtocol::AppendTranscriptLines(context.transcript, "C: ", command.Data(), command.Size(),
                                      secret);
    bool written = channel.WriteAll(command, timeoutMs);
    // Wiped before the result is looked at, so a failed write leaves no credentials behind either.
    command.SecureRelease();
    if (!written) return ZPOP3Client::kFailed;
    return channel.ReadPop3Reply(engine, context.transcript, timeoutMs, log);
}

// Returns false so that a caller can close, report and leave in one statement.
bool EMPop3Session::Fail(const char* text) {
    channel.Close();
    context.frame.error.AssignCString(text);
    return false;
}

// False means the command could not be built or written. Otherwise *result tells the reply, and
// *bytes is set only for kMultiLine.
bool EMPop3Session::Fetch(int32_t number, bool top, ZBytes* bytes, int32_t* result) {
    ZBytes command = top ? engine.Top(number, 0) : engine.Retr(number);
    if (!top)
        EMProtocol::AppendTranscriptLines(context.transcript, "C: ", command.Data(), command.Size(),
                                          nullptr);
    if (command.IsNull() || !channel.WriteAll(command, kRetrTimeoutMs)) return false;
    *result = channel.ReadPop3Reply(engine, context.transcript, kRetrTimeoutMs, false);
    if (*result != ZPOP3Client::kMultiLine) return true;
    *bytes = engine.Body();
    if (!top)
        EMProtocol::AppendFormat(context.transcript, "S: +OK %u octets (RETR %d)\n",
                                 unsigned(bytes->Size()), number);
    return true;
}

bool EMPop3Session::Retrieve(int32_t number, ZBytes* bytes) {
    int32_t result = 0;
    return Fetch(number, false, bytes, &result);
}

void EMPop3Session::Keep(const ZBytes& bytes, const ZString& key) {
    EMMessage message;
    // A message that does not parse is dropped without an error.
    if (!EMParseSyncedMessage(bytes, *context.frame.account, &message)) return;
    message.uid = key;
    EMKeepSyncedMessage(context, message, bytes);
}

bool EMPop3Session::Held(const ZString& key) const {
    const EMSyncState* state = context.state;
    // Without a stored key list no message counts as held.
    if (!state || !state->pop3Uids) return false;
    for (int32_t i = 0; i < state->pop3UidCount; i++)
        if (state->pop3Uids[i] == key) return true;
    return false;
}

bool EMPop3Session::Room() const {
    return context.count < context.capacity && !EMProtocol::IsJobCancelled();
}
