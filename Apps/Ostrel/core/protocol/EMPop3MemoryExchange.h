// The POP3 client engine against the in-process POP3 server, in memory.
#pragma once

#include "EMMemoryExchange.h"
#include "ZPOP3Client.h"
#include "ZPOP3Server.h"

using EMPop3MemoryExchange = EMMemoryExchange<ZPOP3Client, ZPOP3Server, ZPOP3Server::kQuit>;
