/*
 * Builds WebP bytes as strings that nest: chunks go into a frame payload, that into a chunk, and
 * chunks into a file. Arguments are not checked, so tests can also make malformed input. The last
 * two functions go the other way, taking the lossy payload out of a file and decoding it to
 * planes.
 */
#include "ZWebpTestUtil.h"

#include "ZImageTestUtil.h"
#include "ZVp8Planes.h"
#include "ZWebpChunks.h"

namespace zimage {

namespace {

void PutLe24(std::string& s, uint32_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
    s.push_back(char(v >> 16));
}

} // namespace

std::string WebpChunk(const char* tag, const std::string& payload, bool pad) {
    std::string s(tag, 4);
    // The size leaves out the 8 header bytes and the padding: "abc" declares 3 but takes 12 bytes.
    PutLe32(s, uint32_t(payload.size()));
    s += payload;
    if (pad && payload.size() % 2) s.push_back('\0');
    return s;
}

std::string WebpFile(const std::string& chunks, int32_t extra) {
    std::string s = "RIFF";
    PutLe32(s, uint32_t(4 + chunks.size() + extra));
    return s + "WEBP" + chunks;
}

std::string Vp8xPayload(uint8_t flags, uint32_t width, uint32_t height) {
    std::string s(4, '\0');
    s[0] = char(flags);
    PutLe24(s, width - 1);
    PutLe24(s, height - 1);
    return s;
}

std::string Vp8lHeader(uint32_t width, uint32_t height, bool alpha, uint32_t version) {
    std::string s = "\x2f";
    // Fourteen bits each for width and height, one for alpha, three for the version.
    PutLe32(s, (width - 1) | (height - 1) << 14 | uint32_t(alpha) << 28 | version << 29);
    return s;
}

std::string Vp8Header(uint32_t width, uint32_t height, bool keyFrame) {
    // Bit 0 of the first byte is clear in a key frame.
    std::string s = {char(keyFrame ? 0x10 : 0x11), 0, 0, char(0x9d), 0x01, 0x2a};
    PutLe16(s, width);
    PutLe16(s, height);
    return s;
}

std::string AnmfPayload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t duration,
                        uint8_t flags, const std::string& chunks) {
    std::string s;
    // Offsets are stored halved, so an odd one is rounded down: 3 reads back as 2.
    PutLe24(s, x / 2);
    PutLe24(s, y / 2);
    PutLe24(s, w - 1);
    PutLe24(s, h - 1);
    PutLe24(s, duration);
    s.push_back(char(flags));
    return s + chunks;
}

std::string Vp8Payload(const std::string& file) {
    ZWebpChunk c;
    if (!ZWebpFindChunk(U8(file), Len(file), "VP8 ", &c)) return "";
    return file.substr(size_t(c.payloadOffset), c.payloadSize);
}

std::string Vp8Planes(const std::string& payload, int32_t* width, int32_t* height) {
    ZBytes planes;
    int32_t w = 0, h = 0;
    if (!ZVp8DecodePlanes(U8(payload), Len(payload), &planes, &w, &h)) return "";
    if (width) *width = w;
    if (height) *height = h;
    return String(planes);
}

} // namespace zimage
