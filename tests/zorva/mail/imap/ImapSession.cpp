/*
 * Sends whole command bytes and then blocks until the engine reports a result, refusing null
 * commands.
 */
#include "ImapSession.h"

namespace imaptest {

bool Session::Send(const ZBytes& bytes) {
    return !bytes.IsNull() && socket.SendAll(bytes.Data(), size_t(bytes.Size()));
}

int Session::Read(int timeoutMs) {
    lastRaw.clear();
    int consumed = 0;
    // Zero bytes first, so a response left buffered by the last read returns without blocking.
    int r = client.OnServerData(nullptr, 0, &consumed);
    uint8_t buf[16384];
    while (r == ZIMAPClient::kNeedMore) {
        int n = socket.Receive(buf, sizeof buf, timeoutMs);
        if (n <= 0) return ZIMAPClient::kFailed;
        lastRaw.append(reinterpret_cast<const char*>(buf), size_t(n));
        r = client.OnServerData(buf, n, &consumed);
    }
    return r;
}

} // namespace imaptest
