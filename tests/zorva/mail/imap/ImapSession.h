// A client engine talking to a real IMAP server over a blocking loopback
// socket, recording the bytes of every response it reads.
#pragma once

#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZTestMailEngine.h"

namespace imaptest {

using Session = ztest::EngineSession<ZIMAPClient>;

} // namespace imaptest
