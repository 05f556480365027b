/*
 * Finds the chain fixtures, turns PEM text into DER certificates and formats the current time for
 * validity checks.
 */
#include "ZX509TestUtil.h"
#include "ZPem.h"
#include "ZSystemChain.h"
#include "ZTestSupport.h"

#include <ctime>

namespace x509test {

std::string ChainDir() {
    return ztest::SourceDir() + "/tests/zorva/crypto/data/x509chains";
}

std::vector<Der> ReadPemCerts(const std::string& path) {
    std::vector<Der> out;
    std::string text;
    if (!ztest::ReadFile(path, &text)) return out;
    size_t pos = 0;
    for (;;) {
        size_t begin = text.find("-----BEGIN CERTIFICATE-----", pos);
        if (begin == std::string::npos) break;
        size_t end = text.find("-----END CERTIFICATE-----", begin);
        if (end == std::string::npos) break;
        // The end marker is 25 characters long; stepping past it hands the whole block to the
        // decoder and starts the next search behind it.
        end += 25;
        Der der(8192);
        int32_t n = ZPem::Decode(text.data() + begin, int32_t(end - begin), "CERTIFICATE",
                                 der.data(), int32_t(der.size()));
        // A block that does not decode is left out, so later certificates move up.
        if (n > 0) {
            der.resize(size_t(n));
            out.push_back(der);
        }
        pos = end;
    }
    return out;
}

std::string Now() {
    char now[14];
    ZX509::TimeFromUnix(int64_t(time(nullptr)), now);
    // The 14 digits have no terminator, so the length is given.
    return std::string(now, 14);
}

} // namespace x509test
