/*
 * Owns the channel's transport and does its closing, writing and raw reading. A TLS connection
 * takes precedence over the plain stream wherever both could serve, and with neither, reads and
 * writes report -1. Failures leave their result in the m_last fields, which callers query
 * afterwards.
 */
#include "EMMailChannel.h"

#include "EMJobFrame.h"
#include "EMNetworkError.h"
#include "ZNetDeadline.h"
#include "ZNetError.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

EMMailChannel::EMMailChannel(ZEventLoop* loop) : m_loop(loop) {}

EMMailChannel::~EMMailChannel() {
    Close();
}

void EMMailChannel::Close() {
    if (m_tls) {
        m_tls->Close();
        delete m_tls;
        m_tls = nullptr;
    }
    if (m_stream) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
}

bool EMMailChannel::Fail(int32_t code, const char* host, uint16_t port, ZString* error) {
    // Close does not touch m_lastCode, so ShouldRetryTls12 can still judge the failure once the
    // transport is gone.
    m_lastCode = code;
    Close();
    EMProtocol::FormatNetworkError(code, host, port, error);
    return false;
}

bool EMMailChannel::WriteAll(const uint8_t* bytes, int32_t length, uint32_t timeoutMs) {
    // Preset to the general failure, so every early return reports -1 unless WriteBlock has
    // recorded a time-out.
    m_lastWrite = -1;
    if (!bytes || length < 0) return false;
    // Each block gets the full timeoutMs: 150000 bytes go out as 65536, 65536 and 18928.
    for (int32_t at = 0; at < length; at += kWriteBlock) {
        int32_t block = length - at < kWriteBlock ? length - at : kWriteBlock;
        if (!WriteBlock(bytes + at, block, timeoutMs)) return false;
    }
    m_lastWrite = 0;
    return true;
}

void EMMailChannel::SetReadLowWater(int32_t bytes, uint32_t holdMs) {
    if (m_tls)
        m_tls->SetReadLowWater(bytes, holdMs);
    else if (m_stream)
        m_stream->SetReadLowWater(bytes, holdMs);
}

bool EMMailChannel::WriteBlock(const uint8_t* bytes, int32_t length, uint32_t timeoutMs) {
    // One deadline spans all partial writes of the block, so a peer that takes a few bytes at a
    // time cannot extend it.
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    int32_t done = 0;
    while (done < length) {
        uint32_t waitMs = 0;
        if (!deadline.NextWait(&waitMs)) {
            m_lastWrite = kZNetErrTimedOut;
            return false;
        }
        int32_t n = m_tls      ? m_tls->Write(bytes + done, length - done, waitMs)
                    : m_stream ? m_stream->Write(bytes + done, length - done, waitMs)
                               : -1;
        if (n < 1) {
            if (n == kZNetErrTimedOut) m_lastWrite = n;
            return false;
        }
        done += n;
    }
    return true;
}

int32_t EMMailChannel::ReadSome(uint8_t* buffer, int32_t length, uint32_t timeoutMs) {
    m_lastRead = m_tls      ? m_tls->Read(buffer, length, timeoutMs)
                 : m_stream ? m_stream->Read(buffer, length, timeoutMs)
                            : -1;
    return m_lastRead;
}

bool EMMailChannel::ShouldRetryTls12() const {
    // Tested first because a cancelled job also ends with a non-zero code, which would otherwise
    // pass for a failure worth retrying.
    if (EMProtocol::IsJobCancelled()) return false;
    return m_lastCode != 0 && m_lastCode != 60 && m_lastCode != 90 && m_lastCode != 91;
}
