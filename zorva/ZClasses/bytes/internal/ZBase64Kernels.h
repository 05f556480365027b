// The vector base64 encoder behind ZBase64Encode.
#pragma once

#include <cstdint>

// 12 input bytes to 16 characters per step while at least 16 input bytes
// remain; returns the bytes consumed. Only on processors with SSSE3.
int32_t ZBase64EncodeBlocksSsse3(const uint8_t* input, char* output, int32_t length);
