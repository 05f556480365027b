#include "EMPop3Session.h"

#include "EMProtocolText.h"

int32_t EMPop3Session::Round(ZBytes& command, const char* secret, uint32_t timeoutMs, bool log) {
    if (command.IsNull()) return ZPOP3Client::kFailed;
    EMProtocol::AppendTranscriptLines(context.transcript, "C: ", command.Data(), command.Size(),
                                      secret);
    bool written = channel.WriteAll(command, timeoutMs);
    command.SecureRelease();
    if (!written) return ZPOP3Client::kFailed;
    return channel.ReadPop3Reply(engine, context.transcript, timeoutMs, log);
}

bool EMPop3Session::Fail(const char* text) {
    channel.Close();
    context.frame.error.AssignCString(text);
    return false;
}
