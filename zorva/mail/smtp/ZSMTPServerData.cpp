// The DATA phase of the in-process SMTP server: bytes are kept until the
// terminator line, then unstuffed into the message.
#include "ZSMTPServer.h"

#include <cstring>

// Takes the input at *pos up to the end of the data, or all of it while the
// terminator has not come. Over-size data is refused with 552 and the rest
// of that message is skipped, so none of it is read as commands.
ZSMTPServer::DataStep ZSMTPServer::HandleData(const uint8_t* bytes, int32_t length, int32_t* pos,
                                              ZBytesBuilder& out) {
    const uint8_t* in = bytes + *pos;
    uint32_t remaining = uint32_t(length - *pos);
    int64_t end = m_dot.Scan(in, remaining);
    uint32_t take = end < 0 ? remaining : uint32_t(end);
    if (uint64_t(m_data.length) + take > kMaxData) {
        ResetTransaction();
        m_state = kReady;
        Reply(out, 552, "Message exceeds fixed size limit");
        m_discarding = end < 0;
        *pos += int32_t(take);
        return kEnded;
    }
    bool stored = ZMailRecvBuffer::Append(m_data, in, take, kMaxData) &&
                  (end < 0 || StoreMessage(m_data.length));
    *pos += int32_t(take);
    if (!stored) {
        ResetTransaction();
        m_state = kReady;
        m_discarding = end < 0;
        return kFailed;
    }
    if (end < 0) return kWaiting;
    ZMailRecvBuffer::Destroy(m_data);
    m_state = kReady;
    Reply(out, 250, "OK");
    return kEnded;
}

bool ZSMTPServer::SkipDiscarded(const uint8_t* bytes, int32_t length, int32_t* pos) {
    int64_t end = m_dot.Scan(bytes + *pos, uint32_t(length - *pos));
    if (end < 0) {
        *pos = length;
        return false;
    }
    *pos += int32_t(end);
    m_discarding = false;
    return true;
}

// The data up to end holds the message and its terminator line ".\r\n";
// a dot at the start of the data or after an LF is dropped once.
bool ZSMTPServer::StoreMessage(uint32_t end) {
    uint32_t size = end - 3;
    const uint8_t* data = m_data.Held();
    ZBytes message;
    if (size > 0) {
        message = ZBytes::WithSize(int32_t(size), false);
        if (message.IsNull()) return false;
        uint8_t* out = message.WritableData();
        uint32_t written = 0;
        for (uint32_t at = 0; at < size;) {
            if (data[at] == '.') at++;
            const void* lf = memchr(data + at, '\n', size - at);
            uint32_t next = lf ? uint32_t(static_cast<const uint8_t*>(lf) - data) + 1 : size;
            memcpy(out + written, data + at, next - at);
            written += next - at;
            at = next;
        }
        message.Truncate(written);
    }
    m_message.SecureRelease();
    m_message = static_cast<ZBytes&&>(message);
    m_messageReceived = true;
    return true;
}
