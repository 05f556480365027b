// Hand-made WebP files for the container tests.
#pragma once

#include <cstdint>
#include <string>

namespace zimage {

inline const uint8_t* U8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
inline int32_t Len(const std::string& s) {
    return int32_t(s.size());
}

// Tag, little-endian size, payload and its padding byte when odd.
std::string WebpChunk(const char* tag, const std::string& payload, bool pad = true);
// "RIFF", the size of what follows, "WEBP" and the chunks; `extra` is added
// to the declared size.
std::string WebpFile(const std::string& chunks, int32_t extra = 0);
// The 10 payload bytes of "VP8X": flags, then canvas width and height.
std::string Vp8xPayload(uint8_t flags, uint32_t width, uint32_t height);
// A "VP8L" header of a width x height image (no image data).
std::string Vp8lHeader(uint32_t width, uint32_t height, bool alpha, uint32_t version = 0);
// The first 10 bytes of a VP8 key frame of width x height.
std::string Vp8Header(uint32_t width, uint32_t height, bool keyFrame = true);
// An "ANMF" payload's 16-byte header followed by `chunks`.
std::string AnmfPayload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t duration,
                        uint8_t flags, const std::string& chunks);

// The payload of a file's "VP8 " chunk, empty when there is none.
std::string Vp8Payload(const std::string& file);
// Our Y, U and V planes of a "VP8 " payload; empty when refused.
std::string Vp8Planes(const std::string& payload, int32_t* width = nullptr,
                      int32_t* height = nullptr);

} // namespace zimage
