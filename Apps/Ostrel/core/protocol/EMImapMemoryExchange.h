// The IMAP client engine talking to the in-process server engine in memory,
// for accounts that never open a socket: no loop, thread or socket, nothing
// to cancel. Each step logs the command as "C: " lines (the secret masked),
// hands it to the server, logs the server's reply as "S: " lines and feeds
// it to the client, whose result decides what the caller does next.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZIMAPServer.h"
#include "ZString.h"

class EMImapMemoryExchange {
public:
    // Lines go to the end of transcript; secret (may be null) is masked.
    EMImapMemoryExchange(ZString& transcript, const char* secret);
    EMImapMemoryExchange(const EMImapMemoryExchange&) = delete;
    EMImapMemoryExchange& operator=(const EMImapMemoryExchange&) = delete;

    ZIMAPClient& Client() { return m_client; }
    ZIMAPServer& Server() { return m_server; }

    // The server's greeting, logged and fed to the client; the client's
    // result (2 when it accepted the greeting).
    int32_t Greet();
    // One command from a client builder. Its bytes are wiped once the server
    // has taken them. *answered (may be null) tells whether the server
    // replied; without a reply the client is not fed and the result is 6.
    int32_t Step(ZBytes& command, bool* answered);

private:
    int32_t FeedClient(const ZBytes& reply);

    ZIMAPClient m_client;
    ZIMAPServer m_server;
    ZString& m_transcript;
    const char* m_secret;
};
