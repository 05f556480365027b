// The frame builders of the client side.
#include "ZHttp2Frame.h"

#include <cstring>

// Serialises outgoing frames, each into one buffer that starts with a nine-byte header: a
// big-endian 24-bit length, then type, flags and stream id. A payload of 16384 bytes, for example,
// has the length bytes 00 40 00. The other builders lay out their own payload and leave the header
// to ZHttp2BuildFrame. PING, RST_STREAM and WINDOW_UPDATE hand over a finished payload, while
// GOAWAY reserves the room and fills it in afterwards.
ZBytes ZHttp2BuildFrame(uint8_t type, uint8_t flags, uint32_t streamId, const void* payload,
                        uint32_t length) {
    if (length > kZHttp2MaxPayload) return ZBytes();
    ZBytes frame = ZBytes::WithSize(int32_t(kZHttp2FrameHeaderSize + length), false);
    if (frame.IsNull()) return frame;
    uint8_t* p = frame.WritableData();
    p[0] = uint8_t(length >> 16);
    p[1] = uint8_t(length >> 8);
    p[2] = uint8_t(length);
    p[3] = type;
    p[4] = flags;
    ZHttp2Write32(p + 5, streamId & kZHttp2StreamIdMask);
    if (payload && length > 0) memcpy(p + kZHttp2FrameHeaderSize, payload, length);
    return frame;
}

ZBytes ZHttp2BuildGoAway(uint32_t lastStreamId, uint32_t errorCode, const char* message) {
    size_t debug = message ? strlen(message) : 0;
    // The stream id and error code take 8 bytes of the same 24-bit length, so the text is bounded
    // before the sum is narrowed to 32 bits.
    if (debug > kZHttp2MaxPayload - 8) return ZBytes();
    ZBytes frame = ZHttp2BuildFrame(kZHttp2GoAway, 0, 0, nullptr, uint32_t(8 + debug));
    if (frame.IsNull()) return frame;
    uint8_t* p = frame.WritableData() + kZHttp2FrameHeaderSize;
    ZHttp2Write32(p, lastStreamId & kZHttp2StreamIdMask);
    ZHttp2Write32(p + 4, errorCode);
    if (debug > 0) memcpy(p + 8, message, debug);
    return frame;
}

ZBytes ZHttp2BuildPing(const uint8_t* opaque, bool ack) {
    return ZHttp2BuildFrame(kZHttp2Ping, ack ? kZHttp2FlagAck : 0, 0, opaque, 8);
}

ZBytes ZHttp2BuildRstStream(uint32_t streamId, uint32_t errorCode) {
    uint8_t payload[4];
    ZHttp2Write32(payload, errorCode);
    return ZHttp2BuildFrame(kZHttp2RstStream, 0, streamId, payload, 4);
}

ZBytes ZHttp2BuildWindowUpdate(uint32_t streamId, uint32_t increment) {
    uint8_t payload[4];
    ZHttp2Write32(payload, increment & kZHttp2StreamIdMask);
    return ZHttp2BuildFrame(kZHttp2WindowUpdate, 0, streamId, payload, 4);
}
