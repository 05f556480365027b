// The printf engine on directives built from the input, each called with an
// argument of the type its conversion takes. Integer, string and character
// conversions must match glibc; %f and %e must match glibc's exact digits
// except in halfway cases, where we round away from zero and glibc to even.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZPrintf.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-nonliteral"

namespace {

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t Byte() {
        if (!left) return 0;
        left--;
        return *p++;
    }
    uint64_t Word() {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v = (v << 8) | Byte();
        return v;
    }
};

// Halfway at `precision` places: glibc's exact expansion continues 5000...
bool IsTie(double v, bool fixed, int precision) {
    static char exact[1600];
    snprintf(exact, sizeof exact, fixed ? "%.1200f" : "%.1200e", fabs(v));
    const char* rest = strchr(exact, '.') + 1 + precision;
    if (*rest != '5') return false;
    for (rest++; *rest >= '0' && *rest <= '9'; rest++)
        if (*rest != '0') return false;
    return true;
}

template <typename T>
void Check(const std::string& format, T arg) {
    static char ours[4096], glibc[4096];
    int32_t n = ZSnPrintf(ours, sizeof ours, format.c_str(), arg);
    int m = snprintf(glibc, sizeof glibc, format.c_str(), arg);
    if (n != m || strcmp(ours, glibc) != 0) abort();
    // A short buffer cuts the same text and still reports the whole length.
    char small[7];
    if (ZSnPrintf(small, sizeof small, format.c_str(), arg) != n) abort();
    if (strncmp(small, ours, sizeof small - 1) != 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    while (r.left) {
        std::string f = "%";
        uint8_t flags = r.Byte();
        const char flagChars[] = "-+ #0";
        for (int i = 0; i < 5; i++)
            if (flags & (1 << i)) f += flagChars[i];
        if (flags & 0x20) f += std::to_string(r.Byte() % 64);
        int precision = -1;
        if (flags & 0x40) {
            // Up to 129 mostly, sometimes far past the library's limits.
            uint8_t b = r.Byte();
            precision = b & 0x80 ? (b & 0x7f) * 9 : b % 130;
            f += "." + std::to_string(precision);
        }
        switch (r.Byte() % 10) {
        case 0:
            Check(f + "d", int(r.Word()));
            break;
        case 1:
            Check(f + "lld", (long long)r.Word());
            break;
        case 2:
            Check(f + "hhx", unsigned(r.Word()));
            break;
        case 3:
            Check(f + "lo", (unsigned long)r.Word());
            break;
        case 4:
            Check(f + "zX", size_t(r.Word()));
            break;
        case 5:
            if (flags & 0x18) break; // '#' and '0' are undefined for %s
            Check(f + "s", "fuzzed text");
            break;
        case 6: {
            double v;
            uint64_t bits = r.Word();
            memcpy(&v, &bits, 8);
            bool fixed = flags & 0x80;
            int places = precision < 0 ? 6 : precision;
            if (std::isnan(v) || (std::isfinite(v) && IsTie(v, fixed, places))) break;
            Check(f + (fixed ? "f" : "e"), v);
            break;
        }
        case 7: {
            // %g has its own rules: it must at least render and read back.
            double v;
            uint64_t bits = r.Word();
            memcpy(&v, &bits, 8);
            char out[128];
            if (ZSnPrintf(out, sizeof out, "%g", v) <= 0) abort();
            if (std::isfinite(v) && strtod(out, nullptr) != (v == 0 ? 0.0 : v)) abort();
            break;
        }
        default: {
            // Text with invalid directives between plain bytes: each must
            // fail cleanly, and "%%" must render.
            char text[32];
            size_t n = 0;
            while (n < sizeof text - 2 && r.left) {
                uint8_t b = r.Byte();
                if (b % 8 == 0) {
                    text[n++] = '%';
                    text[n++] = "nyqaLk%"[(b / 8) % 7];
                } else {
                    char c = char(33 + b % 94);
                    text[n++] = c == '%' ? '_' : c;
                }
            }
            text[n] = 0;
            char out[64];
            bool invalid = false;
            for (size_t i = 0; i < n; i++)
                if (text[i] == '%') invalid |= text[++i] != '%';
            int32_t got = ZSnPrintf(out, sizeof out, text, 0);
            if ((got < 0) != invalid) abort();
            break;
        }
        }
    }
    return 0;
}
