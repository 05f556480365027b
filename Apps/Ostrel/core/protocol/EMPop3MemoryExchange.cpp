/*
 * Runs a POP3 client engine against a server engine in memory and logs both sides to the caller's
 * transcript. Greet feeds the client the greeting, and each Step then carries one command to the
 * server and its reply back.
 */
#include "EMPop3MemoryExchange.h"

#include "EMProtocolText.h"

EMPop3MemoryExchange::EMPop3MemoryExchange(ZString& transcript, const char* secret)
    : m_transcript(transcript), m_secret(secret) {}

int32_t EMPop3MemoryExchange::FeedClient(const ZBytes& reply) {
    EMProtocol::AppendTranscriptLines(m_transcript, "S: ", reply.Data(), reply.Size(), nullptr);
    int32_t taken = 0;
    return m_client.OnServerData(reply.Data(), reply.Size(), &taken);
}

int32_t EMPop3MemoryExchange::Greet() {
    return FeedClient(ZPOP3Server::Greeting());
}

int32_t EMPop3MemoryExchange::Step(ZBytes& command) {
    // A null command fails before anything is logged or reaches the server.
    if (command.IsNull()) return ZPOP3Client::kFailed;
    EMProtocol::AppendTranscriptLines(m_transcript, "C: ", command.Data(), command.Size(),
                                      m_secret);
    ZBytes reply;
    int32_t taken = 0;
    int32_t served = m_server.OnClientData(command.Data(), command.Size(), &reply, &taken);
    command.SecureRelease();
    // The reply to the closing command is fed to the client too, while after any other result the
    // reply is neither logged nor fed.
    if (served != ZPOP3Server::kHandled && served != ZPOP3Server::kQuit)
        return ZPOP3Client::kFailed;
    return FeedClient(reply);
}
