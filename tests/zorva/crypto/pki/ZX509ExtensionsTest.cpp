// Extension checks on hand-made certificates: each case changes one thing.
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include <gtest/gtest.h>

using namespace x509test;

namespace {

// Pins down which certificates ZX509 accepts as a leaf or as a CA, judged by basicConstraints,
// keyUsage and extendedKeyUsage. Small builders encode one extension as DER, MakeCert wraps a list
// of them into a certificate, and RunChecks puts it through five calls whose answers are compared
// with a table row. Two further tests query single usages and give CA certificates to the leaf
// check. The byte arrays are bare object identifier contents without tag and length: 55 1D 13 is
// 2.5.29.19.
const Der kBc = {0x55, 0x1D, 0x13};
const Der kKu = {0x55, 0x1D, 0x0F};
const Der kEku = {0x55, 0x1D, 0x25};
const Der kServerAuth = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};
const Der kClientAuth = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};
const Der kOcspSigning = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09};
const Der kAnyEku = {0x55, 0x1D, 0x25, 0x00};

// pathLen is the raw content of the INTEGER, so a row can also encode negative or padded numbers.
// Empty leaves the field out, which means no limit.
Der Ca(const Der& pathLen = {}) {
    Der body = Tlv(0x01, Der{0xFF});
    if (!pathLen.empty()) body = Cat({body, Tlv(0x02, pathLen)});
    return Extension(kBc, 0xFF, Tlv(0x30, body));
}
// An empty SEQUENCE already says "not a CA": cA defaults to FALSE, and DER omits default values.
Der NotCa() {
    return Extension(kBc, 0xFF, Tlv(0x30, Der{}));
}
// The first byte counts the unused low bits of the last byte; the flags follow from the top bit
// down. {0x02, 0x04} leaves 000001, so only bit 5, keyCertSign, is set.
Der Ku(Der bits) {
    return Extension(kKu, 0xFF, Tlv(0x03, bits));
}
// An empty list still yields an extension with an empty SEQUENCE. The table refuses that for a
// leaf, while a leaf with no such extension passes.
Der Eku(std::vector<Der> oids) {
    Der all;
    for (const Der& o : oids)
        all = Cat({all, Tlv(0x06, o)});
    return Extension(kEku, -1, Tlv(0x30, all));
}

struct Checks {
    bool leaf1, leaf2, ca0, ca1, unknownCritical;
};

// The results fill Checks by position and the fields are all bool, so a changed order would still
// compile and swap verdicts.
Checks RunChecks(const std::vector<Der>& exts) {
    Der c = MakeCert(exts);
    int32_t n = int32_t(c.size());
    return {ZX509::CheckLeaf(c.data(), n, 1), ZX509::CheckLeaf(c.data(), n, 2),
            ZX509::CheckCa(c.data(), n, 0, 1), ZX509::CheckCa(c.data(), n, 1, 1),
            ZX509::HasUnknownCriticalExtension(c.data(), n)};
}

} // namespace

TEST(ZX509Extensions, LeafAndCaTable) {
    const Der leafKu = {0x05, 0xA0}; // digitalSignature, keyEncipherment
    const Der caKu = {0x01, 0x06};   // keyCertSign, cRLSign
    const Der unknownOid = {0x2A, 0x03, 0x04};
    // Some rows are bad DER: 0x81 with one unused bit sets that very bit, pathLen 0x80 is -128,
    // and 00 01 pads the number 1. A critical flag of 0x01 is not the DER TRUE, 0xFF, and is
    // expected to count as an unknown critical extension.
    struct {
        const char* what;
        std::vector<Der> exts;
        // pathLen 0 passes at depth 0 and fails at depth 1. The five-byte pathLen is 2^32; cut to
        // 32 bits it would read as 0 and fail at depth 1, where the row expects a pass.
        Checks expected; // leaf(1), leaf(2), ca(depth 0), ca(depth 1), unknown critical
    } table[] = {
        {"no extensions", {}, {true, true, false, false, false}},
        {"server leaf",
         {NotCa(), Ku(leafKu), Eku({kServerAuth})},
         {true, true, false, false, false}},
        {"any EKU leaf", {Eku({kAnyEku})}, {true, true, false, false, false}},
        {"client EKU leaf", {Eku({kClientAuth})}, {false, false, false, false, false}},
        {"empty EKU", {Eku({})}, {false, false, false, false, false}},
        {"two EKUs", {Eku({kServerAuth}), Eku({kServerAuth})}, {false, false, false, false, false}},
        {"two KUs", {Ku(leafKu), Ku(leafKu)}, {false, false, false, false, false}},
        {"KU certSign only", {Ku({0x02, 0x04})}, {false, false, false, false, false}},
        {"KU unused bits set", {Ku({0x01, 0x81})}, {false, false, false, false, false}},
        {"plain CA", {Ca(), Ku(caKu)}, {false, false, true, true, false}},
        {"CA without KU", {Ca()}, {false, false, true, true, false}},
        {"CA KU without certSign", {Ca(), Ku({0x01, 0x02})}, {false, false, false, false, false}},
        {"CA pathLen 0", {Ca({0x00})}, {false, false, true, false, false}},
        {"CA pathLen 5 bytes",
         {Ca({0x01, 0x00, 0x00, 0x00, 0x00})},
         {false, false, true, true, false}},
        {"CA pathLen negative", {Ca({0x80})}, {false, false, false, false, false}},
        {"CA pathLen not minimal", {Ca({0x00, 0x01})}, {false, false, false, false, false}},
        {"CA server EKU", {Ca(), Eku({kServerAuth})}, {false, false, true, true, false}},
        {"CA client EKU", {Ca(), Eku({kClientAuth})}, {false, false, false, false, false}},
        {"CA any EKU", {Ca(), Eku({kAnyEku})}, {false, false, true, true, false}},
        {"unknown critical",
         {Ca(), Extension(unknownOid, 0xFF, Tlv(0x05, Der{}))},
         {false, false, false, false, true}},
        {"unknown non-critical",
         {Ca(), Extension(unknownOid, 0x00, Tlv(0x05, Der{}))},
         {false, false, true, true, false}},
        {"critical flag 0x01",
         {Extension(kBc, 0x01, Tlv(0x30, Der{}))},
         {false, false, false, false, true}},
        {"two basicConstraints", {Ca(), Ca()}, {false, false, false, false, false}},
    };
    for (const auto& t : table) {
        Checks got = RunChecks(t.exts);
        EXPECT_EQ(got.leaf1, t.expected.leaf1) << t.what;
        EXPECT_EQ(got.leaf2, t.expected.leaf2) << t.what;
        EXPECT_EQ(got.ca0, t.expected.ca0) << t.what;
        EXPECT_EQ(got.ca1, t.expected.ca1) << t.what;
        EXPECT_EQ(got.unknownCritical, t.expected.unknownCritical) << t.what;
    }
}

TEST(ZX509Extensions, KeyUsageAndExtKeyUsageQueries) {
    Der c = MakeCert({Ku({0x07, 0x80}), Eku({kAnyEku})});
    int32_t n = int32_t(c.size());
    EXPECT_TRUE(ZX509::HasKeyUsage(c.data(), n, 0x80, false));
    // 0x84 asks for digitalSignature and keyCertSign together. The certificate has only 0x80, so
    // one matching bit is not enough.
    EXPECT_FALSE(ZX509::HasKeyUsage(c.data(), n, 0x84, true));
    // The any-purpose identifier does not answer a query for a specific purpose, although
    // CheckLeaf accepts it in the table above.
    EXPECT_FALSE(ZX509::HasExtKeyUsage(c.data(), n, kOcspSigning.data(), 8));
    Der none = MakeCert({});
    // Without a keyUsage extension the last argument is the answer, as this pair of calls shows.
    EXPECT_TRUE(ZX509::HasKeyUsage(none.data(), int32_t(none.size()), 0x80, true));
    EXPECT_FALSE(ZX509::HasKeyUsage(none.data(), int32_t(none.size()), 0x80, false));
    Der ocsp = MakeCert({Eku({kClientAuth, kOcspSigning})});
    EXPECT_TRUE(ZX509::HasExtKeyUsage(ocsp.data(), int32_t(ocsp.size()), kOcspSigning.data(), 8));
}

TEST(ZX509Extensions, SelfSignedCaLeafNeedsChainOfOne) {
    // The generated roots are self-signed, but their keyUsage holds only
    // certificate and CRL signing, which no leaf may have.
    std::vector<Der> roots = ReadPemCerts(ChainDir() + "/good-p256-ca.pem");
    // Must be fatal, because roots[0] below needs an element.
    ASSERT_EQ(roots.size(), 1u);
    const Der& r = roots[0];
    EXPECT_FALSE(ZX509::CheckLeaf(r.data(), int32_t(r.size()), 1));
    // Not self-signed (hand-made, unsigned): refused even alone.
    Der fake = MakeCert({Ca()});
    EXPECT_FALSE(ZX509::CheckLeaf(fake.data(), int32_t(fake.size()), 1));
}
