// The TLS 1.2 server flight on any bytes, as the handshake reads it after
// a ClientHello with a fixed random: it fails (with 35, 60 or 90, or no
// state) or accepts, and never reads past its input.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    static const uint8_t kClientRandom[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZTlsConnection c(nullptr);
    ZTlsConnectionSeam::FixRandom(&c, kClientRandom); // the key exchange's scalar
    // The first byte picks the trust settings.
    c.SetInsecure(data[0] & 1);
    c.SetUseSystemTrustStore(false);
    if (data[0] & 2) c.SetPinnedPublicKeys("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    ZTlsConnectionSeam::RunServerFlight12(&c, kClientRandom, data + 1, int32_t(size - 1),
                                          "localhost");
    int32_t state = c.ResultState();
    if (state != 0 && state != 35 && state != 60 && state != 90) abort();
    return 0;
}
