// The IMAP client engine against the in-process IMAP server, in memory.
#pragma once

#include "EMMemoryExchange.h"
#include "ZIMAPClient.h"
#include "ZIMAPServer.h"

using EMImapMemoryExchange = EMMemoryExchange<ZIMAPClient, ZIMAPServer, ZIMAPServer::kLogout>;
