/*
 * Builds and parses one length-prefixed hand-off frame. The sender gets the complete frame in a
 * string; the receiver passes arriving chunks to Feed until the status leaves kNeedMore, and needs
 * a fresh reader for another frame.
 */
#include "EMHandoffFrame.h"

#include <cstring>

namespace {

constexpr char kTag[4] = {'O', 'S', 'T', 'R'};

} // namespace

bool EMHandoffFrameBuild(ZString& out, const char* text, int32_t length) {
    if (length < 0 || length > kEMHandoffMaxText) return false;
    char head[8] = {kTag[0], kTag[1], kTag[2], kTag[3], char(length >> 24), char(length >> 16),
                    char(length >> 8), char(length)};
    out = ZString::FromData(head, 8);
    out.AppendData(text, length);
    return true;
}

EMHandoffFrameReader::Status EMHandoffFrameReader::Feed(const uint8_t* data, int32_t length) {
    if (m_status != kNeedMore) return m_status;
    while (length > 0 && m_headBytes < 8) {
        m_head[m_headBytes++] = *data++;
        --length;
    }
    if (m_headBytes < 8) return m_status;
    if (m_length < 0) {
        if (std::memcmp(m_head, kTag, 4) != 0) return m_status = kBad;
        // A text of 300 bytes ends its header with 0x01 and 0x2C: 256 + 44. The first byte is
        // widened before the shift so that its high bit can't make the length negative.
        m_length = (int64_t(m_head[4]) << 24) | (m_head[5] << 16) | (m_head[6] << 8) | m_head[7];
        if (m_length > kEMHandoffMaxText) return m_status = kBad;
    }
    int64_t missing = m_length - m_text.Length();
    if (length > missing || std::memchr(data, 0, size_t(length)) != nullptr) return m_status = kBad;
    m_text.AppendData((const char*)data, length);
    // An empty text is done as soon as its header is complete.
    if (m_text.Length() == m_length) m_status = kDone;
    return m_status;
}
