/*
 * Runs an IMAP client engine against a server engine in memory and logs both sides to the caller's
 * transcript. Greet comes first, then Step once per command, and both return what the client makes
 * of the server's reply.
 */
#include "EMImapMemoryExchange.h"

#include "EMProtocolText.h"

EMImapMemoryExchange::EMImapMemoryExchange(ZString& transcript, const char* secret)
    : m_transcript(transcript), m_secret(secret) {}

int32_t EMImapMemoryExchange::FeedClient(const ZBytes& reply) {
    EMProtocol::AppendTranscriptLines(m_transcript, "S: ", reply.Data(), reply.Size(), nullptr);
    int32_t taken = 0;
    return m_client.OnServerData(reply.Data(), reply.Size(), &taken);
}

int32_t EMImapMemoryExchange::Greet() {
    return FeedClient(ZIMAPServer::Greeting());
}

int32_t EMImapMemoryExchange::Step(ZBytes& command, bool* answered) {
    if (answered) *answered = false;
    if (command.IsNull()) return ZIMAPClient::kFailed;
    EMProtocol::AppendTranscriptLines(m_transcript, "C: ", command.Data(), command.Size(),
                                      m_secret);
    ZBytes reply;
    int32_t taken = 0;
    int32_t served = m_server.OnClientData(command.Data(), command.Size(), &reply, &taken);
    // Wiped before the result is checked, so a command the server did not handle leaves no bytes
    // behind either. The caller's buffer cannot be sent twice.
    command.SecureRelease();
    if (served != ZIMAPServer::kHandled && served != ZIMAPServer::kLogout)
        return ZIMAPClient::kFailed;
    if (answered) *answered = true;
    return FeedClient(reply);
}
