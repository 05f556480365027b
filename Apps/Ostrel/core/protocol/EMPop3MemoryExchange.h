// The POP3 client engine talking to the in-process server engine in memory,
// for accounts that never open a socket: the POP3 twin of
// EMImapMemoryExchange. Each step logs the command as "C: " lines (the
// secret masked), hands it to the server, logs the server's reply as "S: "
// lines and feeds it to the client, whose result decides what comes next.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZPOP3Client.h"
#include "ZPOP3Server.h"
#include "ZString.h"

class EMPop3MemoryExchange {
public:
    // Lines go to the end of transcript; secret (may be null) is masked.
    EMPop3MemoryExchange(ZString& transcript, const char* secret);
    EMPop3MemoryExchange(const EMPop3MemoryExchange&) = delete;
    EMPop3MemoryExchange& operator=(const EMPop3MemoryExchange&) = delete;

    ZPOP3Client& Client() { return m_client; }
    ZPOP3Server& Server() { return m_server; }

    // The server's greeting, logged and fed to the client; the client's
    // result (2 when it accepted the greeting).
    int32_t Greet();
    // One command from a client builder, wiped once the server has taken
    // it. Without a server reply the client is not fed and the result is 6.
    int32_t Step(ZBytes& command);

private:
    int32_t FeedClient(const ZBytes& reply);

    ZPOP3Client m_client;
    ZPOP3Server m_server;
    ZString& m_transcript;
    const char* m_secret;
};
