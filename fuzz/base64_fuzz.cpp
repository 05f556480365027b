// Base64 decoding of arbitrary text in every mode: never crashes; the
// tolerant mode never fails given room; whatever the strict mode accepts
// the relaxed mode reads the same; a failed decode with the wipe flag leaves
// only zeros; and whatever decodes encodes back to text that decodes to the
// same bytes.
#include "ZBase64.h"
#include "ZBytes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckModes(const char* text, int64_t n) {
    int64_t room = ZBase64DecodedRoom(n) + 3;
    const size_t cap = static_cast<size_t>(room);
    std::vector<uint8_t> relaxed(cap), strict(cap), tolerant(cap);
    int64_t r = ZBase64Decode(text, n, relaxed.data(), room, kZBase64Relaxed);
    int64_t s = ZBase64Decode(text, n, strict.data(), room, kZBase64Strict | kZBase64WipeOnFailure);
    int64_t t = ZBase64Decode(text, n, tolerant.data(), room, kZBase64Tolerant);
    if (t < 0 || r > room || s > room || t > room) abort();
    if (s >= 0 && (r != s || memcmp(relaxed.data(), strict.data(), size_t(s)) != 0)) abort();
    if (s < 0) {
        for (uint8_t b : strict)
            if (b != 0) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckModes(reinterpret_cast<const char*>(data), int64_t(size));
    ZBytes out;
    bool acceptEmpty = size > 0 && (data[0] & 1);
    if (!ZBytes::FromBase64(reinterpret_cast<const char*>(data), size, acceptEmpty, &out)) return 0;
    if (out.IsNull()) return 0; // only white space, accepted as empty
    std::vector<char> text(size_t(ZBase64EncodedLength(out.Size())));
    ZBase64Encode(out.Data(), out.Size(), text.data());
    std::vector<char> scalar(text.size());
    ZBase64EncodeScalar(out.Data(), out.Size(), scalar.data());
    if (text != scalar) abort();
    ZBytes again;
    if (!ZBytes::FromBase64(text.data(), text.size(), true, &again) || !again.Equals(out)) abort();
    return 0;
}
