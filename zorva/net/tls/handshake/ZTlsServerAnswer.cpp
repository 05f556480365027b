// The server's first bytes after our hello. A peer that is no TLS server
// (a plain-text greeting, anything else) fails at once, and one that stays
// silent fails with the time-out: neither is worth a TLS 1.2 retry.
#include "ZNetError.h"
#include "ZNetResultCode.h"
#include "ZTlsConnection.h"
#include "ZTlsTypes.h"

namespace {

constexpr int32_t kMaxFirstRecord = 0x4800;

// Whether `count` bytes (up to 5) can begin a handshake or alert record of
// a TLS version 3.x.
bool CouldBeginRecord(const uint8_t* data, int32_t count) {
    if (count > 0 && data[0] != ZTlsType::kHandshake && data[0] != ZTlsType::kAlert) return false;
    if (count > 1 && data[1] != 3) return false;
    if (count > 2 && data[2] > 4) return false;
    if (count > 4) {
        int32_t length = (data[3] << 8) | data[4];
        if (length < 1 || length > kMaxFirstRecord) return false;
    }
    return true;
}

} // namespace

bool ZTlsConnection::AwaitServerAnswer(const ZNetDeadline& deadline) {
    for (;;) {
        int32_t have = m_inputCount < 5 ? m_inputCount : 5;
        if (!CouldBeginRecord(m_input.Data(), have)) {
            m_resultState = kZNetResultTlsHandshake;
            return false;
        }
        if (have == 5) return true;
        int32_t streamResult = 0;
        if (!FillInput(m_inputCount + 1, deadline, &streamResult)) {
            if (streamResult == kZNetErrTimedOut) m_resultState = kZNetResultTimedOut;
            return false;
        }
    }
}
