// Public keys and signatures are outside input: verification of arbitrary
// bytes must neither crash nor accept a key that is not on the curve.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZEd25519.h"
#include "ZNistCurve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t buf[400] = {};
    std::memcpy(buf, data + 1, size - 1 < sizeof buf ? size - 1 : sizeof buf);
    switch (data[0] % 5) {
    case 0:
        ZP256::Verify(buf, buf + 64, buf + 96);
        break;
    case 1:
        ZP384::Verify(buf, buf + 96, buf + 144);
        break;
    case 2:
        ZP521::Verify(buf, buf + 132, buf + 198);
        break;
    case 3:
        ZEd25519::Verify(buf, buf + 96, (int32_t)(size > 97 ? size - 97 : 0) % 300, buf + 32);
        break;
    case 4: {
        uint8_t out[48];
        ZP256::Ecdh(buf + 200, buf, out);
        ZP384::Ecdh(buf + 200, buf, out);
        break;
    }
    }
    return 0;
}
