// Base64 decoding of arbitrary text: never crashes, and whatever decodes
// encodes back to text that decodes to the same bytes.
#include "ZBase64.h"
#include "ZBytes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
