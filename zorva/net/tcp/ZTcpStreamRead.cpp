// Read: buffered bytes at once, otherwise a wait that the next readable
// event completes by receiving straight into the caller's buffer.
#include "ZAsyncWait.h"
#include "ZCancelToken.h"
#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZTcpStream.h"
#include "ZTcpWaits.h"

#include <cstring>

int32_t ZTcpStream::Read(void* buffer, int32_t length, uint32_t timeoutMs) {
    ZCoroutine* co = ZCoroutine::Current();
    if (!co || !buffer || length <= 0) return kZNetErrInvalidArgument;
    if (ZCoroutine::IsCancelled(co)) return kZNetErrCancelled;
    if (m_readLength > m_readPosition) return TakeUnread(buffer, length);
    if (m_endOfStream) return ClosedError(0);
    if (m_closed) return ClosedError(kZNetErrOther);
    // Never connected: nothing would ever wake the reader.
    if (m_socket < 0) return ClosedError(kZNetErrNotConnected);
    return WaitForData(buffer, length, timeoutMs);
}

int32_t ZTcpStream::TakeUnread(void* buffer, int32_t length) {
    int32_t unread = m_readLength - m_readPosition;
    int32_t n = length < unread ? length : unread;
    memcpy(buffer, m_readBuffer + m_readPosition, size_t(n));
    m_readPosition += n;
    if (m_readPosition == m_readLength) m_readPosition = m_readLength = 0;
    return n;
}

void ZTcpStream::SetReadLowWater(int32_t bytes, uint32_t holdMs) {
    m_lowWater = bytes < 1 || holdMs == 0 ? 1 : bytes > kEventReadSize ? kEventReadSize : bytes;
    m_lowWaterHoldMs = holdMs;
    if (m_lowWater == 1) ApplyLowWater(1);
}

void ZTcpStream::ApplyLowWater(int32_t bytes) {
    if (bytes == m_socketLowWater || m_socket < 0) return;
    // A socket that refuses the mark still works, waking for every byte.
    if (ZSocketSetReadLowWater(m_socket, bytes)) m_socketLowWater = bytes;
}

int32_t ZTcpStream::WaitForData(void* buffer, int32_t length, uint32_t timeoutMs) {
    if (m_lowWater == 1) return WaitOnce(buffer, length, timeoutMs);
    uint32_t hold = timeoutMs > 0 && timeoutMs < m_lowWaterHoldMs ? timeoutMs : m_lowWaterHoldMs;
    ApplyLowWater(m_lowWater);
    int32_t n = WaitOnce(buffer, length, hold);
    if (n != kZNetErrTimedOut || (timeoutMs > 0 && timeoutMs <= hold)) return n;
    // Lowering the mark wakes the watch at once when anything has come.
    ApplyLowWater(1);
    return WaitOnce(buffer, length, timeoutMs > 0 ? timeoutMs - hold : 0);
}

int32_t ZTcpStream::WaitOnce(void* buffer, int32_t length, uint32_t timeoutMs) {
    ZTcpReadWait read{};
    read.buffer = static_cast<uint8_t*>(buffer);
    read.length = length;
    ZLoopTask* prepared = nullptr;
    if (ZNetError error = ZTcpBeginWait(&read.wait, m_loop, &prepared)) return error;
    read.wait.result = kZNetErrOther;
    if (timeoutMs > 0 && !ZAsyncWait::ArmTimeout(&read.wait, timeoutMs)) {
        ZAsyncWait::End(&read.wait, nullptr, false);
        m_lastError = kZNetErrNoMemory;
        return kZNetErrNoMemory;
    }
    DataCallback savedData = m_dataCallback;
    void* savedDataUser = m_dataUser;
    read.savedClose = m_closeCallback;
    read.savedCloseUser = m_closeUser;
    m_dataCallback = ReadData;
    m_dataUser = &read;
    m_closeCallback = ReadClosed;
    m_closeUser = &read;
    m_directBuffer = read.buffer;
    m_directLength = length;
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&read.wait, &node);
    ZAsyncWait::End(&read.wait, &node, linked);
    if (!read.closedDuring) {
        m_dataCallback = savedData;
        m_dataUser = savedDataUser;
        m_closeCallback = read.savedClose;
        m_closeUser = read.savedCloseUser;
        m_directBuffer = nullptr;
        m_directLength = 0;
    }
    if (ZCoroutine::IsCancelled(ZCoroutine::Current())) return kZNetErrCancelled;
    return read.wait.result;
}

void ZTcpStream::ReadData(ZTcpStream* stream, const uint8_t* data, int32_t length, void* user) {
    auto* read = static_cast<ZTcpReadWait*>(user);
    stream->m_directBuffer = nullptr;
    if (!ZAsyncWait::Claim(&read->wait)) {
        // A cancellation won the wait and the reader has not run yet: the
        // bytes stay with the stream. Those in the reader's own buffer came
        // before what this event has already buffered.
        if (data == read->buffer)
            stream->PrependReadBuffer(data, length);
        else
            stream->AppendReadBuffer(data, length);
        return;
    }
    if (data == read->buffer) {
        read->wait.result = length;
    } else {
        int32_t n = length < read->length ? length : read->length;
        memcpy(read->buffer, data, size_t(n));
        read->wait.result = n;
        if (length > n && !stream->AppendReadBuffer(data + n, length - n))
            read->wait.result = kZNetErrNoMemory;
    }
    ZAsyncWait::Wake(&read->wait);
}

void ZTcpStream::ReadClosed(ZTcpStream* stream, void* user) {
    auto* read = static_cast<ZTcpReadWait*>(user);
    read->closedDuring = 1;
    ZNetError result = stream->ClosedError(0);
    // The owner's close callback still runs; it may destroy the stream.
    if (read->savedClose) read->savedClose(stream, read->savedCloseUser);
    if (!ZAsyncWait::Claim(&read->wait)) return;
    read->wait.result = result;
    ZAsyncWait::Wake(&read->wait);
}
