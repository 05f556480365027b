// A client engine talking to its in-process server engine in memory, for
// accounts that never open a socket: no loop, thread or socket, nothing to
// cancel. Each step logs the command as "C: " lines (the secret masked),
// hands it to the server, logs the server's reply as "S: " lines and feeds
// it to the client, whose result decides what the caller does next.
// EMImapMemoryExchange and EMPop3MemoryExchange name the two pairings.
#pragma once

#include <cstdint>

#include "EMProtocolText.h"
#include "ZBytes.h"
#include "ZString.h"

// serverEnd: the server's result for the command that ends the session
// (LOGOUT, QUIT), answered like any other.
template <class ClientEngine, class ServerEngine, int32_t serverEnd>
class EMMemoryExchange {
public:
    // Lines go to the end of transcript; secret (may be null) is masked.
    EMMemoryExchange(ZString& transcript, const char* secret)
        : m_transcript(transcript), m_secret(secret) {}
    EMMemoryExchange(const EMMemoryExchange&) = delete;
    EMMemoryExchange& operator=(const EMMemoryExchange&) = delete;

    ClientEngine& Client() { return m_client; }
    ServerEngine& Server() { return m_server; }

    // The server's greeting, logged and fed to the client; the client's
    // result (2 when it accepted the greeting).
    int32_t Greet() { return FeedClient(ServerEngine::Greeting()); }

    // One command from a client builder. Its bytes are wiped once the server
    // has taken them. *answered (may be null) tells whether the server
    // replied; without a reply the client is not fed and the result is the
    // client's failure code.
    int32_t Step(ZBytes& command, bool* answered = nullptr) {
        if (answered) *answered = false;
        if (command.IsNull()) return ClientEngine::kFailed;
        EMProtocol::AppendTranscriptLines(m_transcript, "C: ", command.Data(), command.Size(),
                                          m_secret);
        ZBytes reply;
        int32_t taken = 0;
        int32_t served = m_server.OnClientData(command.Data(), command.Size(), &reply, &taken);
        command.SecureRelease();
        if (served != ServerEngine::kHandled && served != serverEnd) return ClientEngine::kFailed;
        if (answered) *answered = true;
        return FeedClient(reply);
    }

private:
    int32_t FeedClient(const ZBytes& reply) {
        EMProtocol::AppendTranscriptLines(m_transcript, "S: ", reply.Data(), reply.Size(), nullptr);
        int32_t taken = 0;
        return m_client.OnServerData(reply.Data(), reply.Size(), &taken);
    }

    ClientEngine m_client;
    ServerEngine m_server;
    ZString& m_transcript;
    const char* m_secret;
};
