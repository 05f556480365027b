// HTTP/2 framing (RFC 7540 section 4): frame types, flags, error codes and
// the builders of the frames the client sends. Every builder gives one
// whole frame as one buffer, or an empty buffer when memory fails or the
// payload is longer than a frame can carry.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// Frame types
constexpr uint8_t kZHttp2Data = 0;
constexpr uint8_t kZHttp2Headers = 1;
constexpr uint8_t kZHttp2Priority = 2;
constexpr uint8_t kZHttp2RstStream = 3;
constexpr uint8_t kZHttp2Settings = 4;
constexpr uint8_t kZHttp2PushPromise = 5;
constexpr uint8_t kZHttp2Ping = 6;
constexpr uint8_t kZHttp2GoAway = 7;
constexpr uint8_t kZHttp2WindowUpdate = 8;
constexpr uint8_t kZHttp2Continuation = 9;

constexpr uint8_t kZHttp2FlagEndStream = 0x1;
constexpr uint8_t kZHttp2FlagAck = 0x1; // SETTINGS and PING
constexpr uint8_t kZHttp2FlagEndHeaders = 0x4;
constexpr uint8_t kZHttp2FlagPadded = 0x8;
constexpr uint8_t kZHttp2FlagPriority = 0x20;

// Error codes (RFC 7540 section 7)
constexpr int32_t kZHttp2NoError = 0;
constexpr int32_t kZHttp2ProtocolError = 1;
constexpr int32_t kZHttp2InternalError = 2;
constexpr int32_t kZHttp2FlowControlError = 3;
constexpr int32_t kZHttp2StreamClosedError = 5;
constexpr int32_t kZHttp2FrameSizeError = 6;
constexpr int32_t kZHttp2Cancel = 8;
constexpr int32_t kZHttp2EnhanceYourCalm = 11;

// SETTINGS ids
constexpr uint16_t kZHttp2SettingHeaderTableSize = 1;
constexpr uint16_t kZHttp2SettingMaxConcurrentStreams = 3;
constexpr uint16_t kZHttp2SettingInitialWindowSize = 4;
constexpr uint16_t kZHttp2SettingMaxFrameSize = 5;

constexpr uint32_t kZHttp2FrameHeaderSize = 9;
constexpr uint32_t kZHttp2MaxPayload = 0xFFFFFF;
constexpr uint32_t kZHttp2StreamIdMask = 0x7FFFFFFF;

// The connection preface the client sends before its SETTINGS.
constexpr char kZHttp2Preface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr uint32_t kZHttp2PrefaceSize = sizeof kZHttp2Preface - 1;

inline uint32_t ZHttp2Read24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t ZHttp2Read32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void ZHttp2Write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A frame header (reserved bit clear, stream id cut to 31 bits) and the
// payload copied behind it; a null payload leaves the payload bytes for the
// caller to write into the unique result.
ZBytes ZHttp2BuildFrame(uint8_t type, uint8_t flags, uint32_t streamId, const void* payload,
                        uint32_t length);
// GOAWAY on stream 0; the debug data is the message without its NUL, or
// nothing for null.
ZBytes ZHttp2BuildGoAway(uint32_t lastStreamId, uint32_t errorCode, const char* message);
// PING on stream 0 carrying the 8 opaque octets.
ZBytes ZHttp2BuildPing(const uint8_t* opaque, bool ack);
ZBytes ZHttp2BuildRstStream(uint32_t streamId, uint32_t errorCode);
// The increment is cut to 31 bits.
ZBytes ZHttp2BuildWindowUpdate(uint32_t streamId, uint32_t increment);
