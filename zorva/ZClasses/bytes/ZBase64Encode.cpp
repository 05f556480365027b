/*
 * Turns bytes into padded base64 text. ToBase64 sizes the string first, and ZBase64Encode then
 * lets the SSSE3 kernel take 12-byte steps where the CPU has it. The scalar loop finishes the rest
 * and is the one place that writes padding.
 */
#include "ZBase64.h"

#include "ZBase64Kernels.h"
#include "ZBytes.h"
#include "ZString.h"
#include "ZSysCpu.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void ZBase64EncodeScalar(const uint8_t* in, int32_t n, char* out) {
    int32_t i = 0;
    for (; n - i >= 3; i += 3, out += 4) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = out[3] = '=';
    } else if (n - i == 2) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
    }
}

void ZBase64Encode(const uint8_t* in, int32_t n, char* out) {
    int32_t done = 0;
    // A vector step loads 16 bytes but uses 12, so shorter input stays scalar.
    if (n > 15 && ZSysCpuHasX86Feature(kZSysX86Ssse3)) done = ZBase64EncodeBlocksSsse3(in, out, n);
    // done is a multiple of 12, so the output offset is exact: for n = 30 the kernel stops at 24
    // and the last 6 bytes go to out + 32.
    ZBase64EncodeScalar(in + done, n - done, out + done / 3 * 4);
}

ZString ZBytes::ToBase64() const {
    ZString out;
    int32_t n = Size();
    if (n == 0 || n > 0x5ffffffb) return out; // the text would pass the string limit
    char* text = out.ResizeBuffer(int32_t(ZBase64EncodedLength(n)));
    if (!text) return ZString();
    ZBase64Encode(m_data, n, text);
    return out;
}
