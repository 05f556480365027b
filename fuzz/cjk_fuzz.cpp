// The three CJK decoders and the UTF-8 functions on arbitrary bytes, with
// destinations of every size up to the input length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZCjk.h"
#include "ZUtf.h"

// Runs each CJK decoder into a buffer whose size the first byte picks, then takes the same text
// from UTF-8 to UTF-16 and back, and last steps through it one code point at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const char* src = reinterpret_cast<const char*>(data + 1);
    int32_t len = static_cast<int32_t>(size - 1);
    // Never zero: with len 10, byte 25 gives 25 % 12 + 1 = 2 units, while byte 0 gives a roomy 22.
    int32_t capacity = data[0] == 0 ? len * 2 + 2 : data[0] % (len + 2) + 1;
    std::vector<uint16_t> dst(static_cast<size_t>(capacity));
    using Decoder = uint16_t* (*)(const char*, int32_t, uint16_t*, int32_t);
    for (Decoder f : {ZCjk::DecodeGb18030, ZCjk::DecodeBig5, ZCjk::DecodeShiftJis}) {
        uint16_t* end = f(src, len, dst.data(), capacity);
        if (end < dst.data() || end > dst.data() + capacity) __builtin_trap();
    }

    // UTF-8 needs at most one UTF-16 unit per byte, as four bytes make two units; the extra
    // element keeps the buffer non-empty when len is 0.
    std::vector<uint16_t> wide(static_cast<size_t>(len) + 1);
    int32_t units = ZUtf::Utf8ToWideInto(wide.data(), src, len);
    if (units > len) __builtin_trap();
    int64_t bound = ZUtf::WideToUtf8Bound(wide.data(), units);
    std::vector<char> back(static_cast<size_t>(bound) + 1);
    int32_t bytes = ZUtf::WideToUtf8Into(back.data(), wide.data(), units);
    if (bytes > bound || !ZUtf::IsValidUtf8(back.data(), bytes)) __builtin_trap();
    if (ZUtf::IsValidUtf8(src, len)) {
        // Valid text round-trips up to its first NUL.
        int32_t n = 0;
        while (n < len && src[n])
            n++;
        if (bytes != n || std::char_traits<char>::compare(back.data(), src, size_t(n)))
            __builtin_trap();
    }
    for (int32_t i = 0; i < len;) {
        uint32_t cp;
        int32_t n = ZUtf::DecodeReplacing(src + i, len - i, &cp);
        int32_t m = ZUtf::DecodeCodePoint(src + i, len - i, &cp);
        // Checked before i moves, since a step of zero would loop forever; only the replacing
        // decoder's length advances i.
        if (n < 1 || n > 4 || m < 1 || m > 4) __builtin_trap();
        i += n;
    }
    return 0;
}
