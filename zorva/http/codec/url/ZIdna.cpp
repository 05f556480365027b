// Label-by-label ASCII conversion of host names.
#include "ZIdna.h"

#include "ZPunycode.h"
#include "ZUtf.h"

namespace {

constexpr int32_t kMaxLabelCodePoints = 256;
constexpr int32_t kMaxLabelBytes = 63;

// Appends one label's ASCII form; false when the host is invalid.
bool AppendLabel(ZString& out, const char* label, int32_t n) {
    uint32_t cps[kMaxLabelCodePoints];
    int32_t count = 0;
    bool ascii = true;
    for (int32_t at = 0; at < n;) {
        uint32_t cp = 0;
        int32_t len = ZUtf::DecodeOneStrict(label + at, n - at, &cp);
        // The count is tested before the store, so a 257th code point is refused instead of
        // written past cps.
        if (len < 0 || count == kMaxLabelCodePoints) return false;
        cps[count++] = cp;
        ascii &= cp < 0x80;
        at += len;
    }
    int32_t before = out.Length();
    if (ascii) {
        out.AppendRaw(n, label);
        return out.Length() == before + n; // an append may run out of memory
    }
    ZString encoded = ZPunycode::Encode(cps, count);
    // The prefix counts towards the 63 bytes, leaving 59 for the punycode. "bücher" encodes to
    // "bcher-kva", 9 bytes, so 13 in all.
    if (encoded.IsEmpty() || 4 + encoded.Length() > kMaxLabelBytes) return false;
    out.AppendRaw(4, "xn--");
    out.Append(encoded);
    return out.Length() == before + 4 + encoded.Length();
}

} // namespace

namespace ZIdna {

ZString ToAscii(const char* host, int32_t n) {
    if (!host || n <= 0) return ZString();
    ZString out;
    int32_t start = 0;
    // i == n acts as a closing dot, so the last label takes the same path as the others. Empty
    // labels are kept: "a." gives "a" and an empty label, and comes back as "a.".
    for (int32_t i = 0; i <= n; i++) {
        if (i < n && host[i] != '.') continue;
        // start is 0 only for the first label, so the dot goes between labels and never in front
        // of the first.
        if (start > 0) out.AppendChar('.');
        if (start > 0 && out.CharAt(out.Length() - 1) != '.') return ZString();
        if (!AppendLabel(out, host + start, i - start)) return ZString();
        start = i + 1;
    }
    return out;
}

ZString ToAscii(const char* host) {
    return host ? ToAscii(host, ZString::StrLen(host)) : ZString();
}

} // namespace ZIdna

ZString ZHostToAscii(const ZString& host) {
    if (host.IsEmpty()) return host;
    return ZIdna::ToAscii(host.CStr(), host.Length());
}
