/*
 * Supplies X.509 tests with certificates, either decoded from PEM files or built byte by byte as
 * DER. The builders nest from the inside out: content is wrapped by Tlv, siblings are joined by
 * Cat, and the result becomes the content of the next Tlv, so each length is computed from
 * finished bytes. MakeCert puts a whole certificate together this way from extensions that callers
 * prepare with Extension and SanValue. The functions share no state.
 */
#include "ZX509TestUtil.h"
#include "ZPem.h"
#include "ZSystemChain.h"
#include "ZTestSupport.h"
#include "ZX509.h"

#include <ctime>

namespace x509test {

std::string ChainDir() {
    return ztest::SourceDir() + "/tests/zorva/crypto/pki/data/x509chains";
}

// An unreadable file gives an empty list, and a BEGIN line without an END line stops the scan. A
// block that does not decode into the 8192-byte buffer is skipped and the scan goes on.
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
        // Steps over the END marker, which is 25 characters long, so that the decoder sees the
        // complete block.
        end += 25;
        Der der(8192);
        int32_t n = ZPem::Decode(text.data() + begin, int32_t(end - begin), "CERTIFICATE",
                                 der.data(), int32_t(der.size()));
        if (n > 0) {
            der.resize(size_t(n));
            out.push_back(der);
        }
        pos = end;
    }
    return out;
}

std::string Now() {
    // The 14 digits have no terminating zero, hence the explicit length below.
    char now[14];
    ZX509::TimeFromUnix(int64_t(time(nullptr)), now);
    return std::string(now, 14);
}

// Picks the shortest DER length form: 100 bytes give 64, 200 give 81 C8 and 300 give 82 01 2C.
// Content must stay below 65536 bytes.
Der Tlv(uint8_t tag, const Der& content) {
    Der out{tag};
    size_t n = content.size();
    if (n < 128) {
        out.push_back(uint8_t(n));
    } else if (n < 256) {
        out.insert(out.end(), {0x81, uint8_t(n)});
    } else {
        out.insert(out.end(), {0x82, uint8_t(n >> 8), uint8_t(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Der Cat(std::initializer_list<Der> parts) {
    Der out;
    for (const Der& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Der Oid(std::initializer_list<uint8_t> content) {
    return Tlv(0x06, Der(content));
}

Der Extension(const Der& oidContent, int criticalByte, const Der& value) {
    // A negative value yields no bytes, so the field is absent. Other values are written as given,
    // which lets a test encode a BOOLEAN that DER would not allow.
    Der critical = criticalByte < 0 ? Der{} : Tlv(0x01, Der{uint8_t(criticalByte)});
    return Tlv(0x30, Cat({Tlv(0x06, oidContent), critical, Tlv(0x04, value)}));
}

namespace {

Der CnName(const std::string& cn, const std::string& email) {
    Der rdns =
        Tlv(0x31, Tlv(0x30, Cat({Oid({0x55, 0x04, 0x03}), Tlv(0x0C, Der(cn.begin(), cn.end()))})));
    if (!email.empty())
        rdns = Cat(
            {rdns,
             Tlv(0x31, Tlv(0x30, Cat({Oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}),
                                      Tlv(0x16, Der(email.begin(), email.end()))})))});
    return Tlv(0x30, rdns);
}

} // namespace

Der MakeCert(const std::vector<Der>& extensions, const std::string& cn, const std::string& issuerCn,
             const std::string& email) {
    Der alg = Tlv(0x30, Oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));
    Der name = CnName(cn, email);
    Der issuer = issuerCn.empty() ? name : CnName(issuerCn, "");
    std::string nb = "240101000000Z", na = "441231000000Z";
    Der validity = Tlv(
        0x30, Cat({Tlv(0x17, Der(nb.begin(), nb.end())), Tlv(0x17, Der(na.begin(), na.end()))}));
    // Filler in the shape of an uncompressed P-256 point: 04 and then 64 bytes.
    Der point(65, 0x01);
    point[0] = 0x04;
    Der bits{0x00};
    bits.insert(bits.end(), point.begin(), point.end());
    Der spki =
        Tlv(0x30, Cat({Tlv(0x30, Cat({Oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}),
                                      Oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07})})),
                       Tlv(0x03, bits)}));
    // Stays empty without extensions, so the whole [3] field is left out rather than written
    // empty.
    Der exts;
    if (!extensions.empty()) {
        Der all;
        for (const Der& e : extensions)
            all.insert(all.end(), e.begin(), e.end());
        exts = Tlv(0xA3, Tlv(0x30, all));
    }
    Der tbs = Tlv(0x30, Cat({Tlv(0xA0, Tlv(0x02, Der{0x02})), Tlv(0x02, Der{0x01}), alg, issuer,
                             validity, name, spki, exts}));
    Der sig = Tlv(0x03, Der{0x00, 0x30, 0x00});
    return Tlv(0x30, Cat({tbs, alg, sig}));
}

Der SanValue(const std::vector<std::pair<uint8_t, std::string>>& names) {
    Der all;
    for (const auto& [tag, text] : names) {
        Der e = Tlv(tag, Der(text.begin(), text.end()));
        all.insert(all.end(), e.begin(), e.end());
    }
    return Tlv(0x30, all);
}

} // namespace x509test
