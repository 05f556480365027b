// NIST PKITS paths for what the certificate functions judge: signatures,
// validity, name chaining, basicConstraints, pathLenConstraint and
// keyUsage. A path is walked with the building blocks the chain verifiers
// use (the PKITS end certificates are not TLS server certificates, so the
// leaf and host checks do not apply).
#include "ZTestSupport.h"
#include "ZX509.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Der = std::vector<uint8_t>;

Der Cert(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(ztest::CryptoVectorsDir() + "/x509/PKITS_data/certs/" + name, &s))
        << name;
    return Der(s.begin(), s.end());
}

bool Linked(const Der& child, const Der& parent) {
    const uint8_t *issuer, *subject;
    int32_t a, b;
    return ZX509::GetIssuer(child.data(), int32_t(child.size()), &issuer, &a) &&
           ZX509::GetSubject(parent.data(), int32_t(parent.size()), &subject, &b) && a == b &&
           memcmp(issuer, subject, size_t(a)) == 0;
}

// path: end certificate first, then each issuer, up to below the anchor.
bool ValidPath(const std::vector<std::string>& names) {
    const char* now = "20200101000000";
    std::vector<Der> path;
    for (const std::string& n : names)
        path.push_back(Cert(n));
    Der anchorCert = Cert("TrustAnchorRootCertificate.crt");
    ZCertKey anchor = {};
    if (!ZX509::ReadPublicKey(anchorCert.data(), int32_t(anchorCert.size()), &anchor)) return false;
    for (const Der& c : path) {
        if (!ZX509::IsValidAt(c.data(), int32_t(c.size()), now)) return false;
    }
    for (size_t i = 0; i + 1 < path.size(); i++) {
        const Der& ca = path[i + 1];
        ZCertKey key = {};
        if (!Linked(path[i], ca) || !ZX509::CheckCa(ca.data(), int32_t(ca.size()), int32_t(i), 1) ||
            !ZX509::ReadPublicKey(ca.data(), int32_t(ca.size()), &key) ||
            !ZX509::VerifySignedBy(path[i].data(), int32_t(path[i].size()), &key)) {
            return false;
        }
    }
    const Der& last = path.back();
    return Linked(last, anchorCert) &&
           ZX509::VerifySignedBy(last.data(), int32_t(last.size()), &anchor);
}

} // namespace

TEST(ZX509Pkits, SelectedPaths) {
    struct {
        const char* test;
        std::vector<std::string> path;
        bool valid;
    } table[] = {
        {"4.1.1", {"ValidCertificatePathTest1EE.crt", "GoodCACert.crt"}, true},
        {"4.1.2", {"InvalidCASignatureTest2EE.crt", "BadSignedCACert.crt"}, false},
        {"4.1.3", {"InvalidEESignatureTest3EE.crt", "GoodCACert.crt"}, false},
        {"4.2.1", {"InvalidCAnotBeforeDateTest1EE.crt", "BadnotBeforeDateCACert.crt"}, false},
        {"4.2.2", {"InvalidEEnotBeforeDateTest2EE.crt", "GoodCACert.crt"}, false},
        {"4.2.3", {"Validpre2000UTCnotBeforeDateTest3EE.crt", "GoodCACert.crt"}, true},
        {"4.2.4", {"ValidGeneralizedTimenotBeforeDateTest4EE.crt", "GoodCACert.crt"}, true},
        {"4.2.5", {"InvalidCAnotAfterDateTest5EE.crt", "BadnotAfterDateCACert.crt"}, false},
        {"4.2.6", {"InvalidEEnotAfterDateTest6EE.crt", "GoodCACert.crt"}, false},
        {"4.2.7", {"Invalidpre2000UTCEEnotAfterDateTest7EE.crt", "GoodCACert.crt"}, false},
        {"4.2.8", {"ValidGeneralizedTimenotAfterDateTest8EE.crt", "GoodCACert.crt"}, true},
        {"4.3.1", {"InvalidNameChainingTest1EE.crt", "GoodCACert.crt"}, false},
        {"4.3.2", {"InvalidNameChainingOrderTest2EE.crt", "NameOrderingCACert.crt"}, false},
        {"4.6.1",
         {"InvalidMissingbasicConstraintsTest1EE.crt", "MissingbasicConstraintsCACert.crt"},
         false},
        {"4.6.2",
         {"InvalidcAFalseTest2EE.crt", "basicConstraintsCriticalcAFalseCACert.crt"},
         false},
        {"4.6.3",
         {"InvalidcAFalseTest3EE.crt", "basicConstraintsNotCriticalcAFalseCACert.crt"},
         false},
        {"4.6.4",
         {"ValidbasicConstraintsNotCriticalTest4EE.crt", "basicConstraintsNotCriticalCACert.crt"},
         true},
        {"4.6.5",
         {"InvalidpathLenConstraintTest5EE.crt", "pathLenConstraint0subCACert.crt",
          "pathLenConstraint0CACert.crt"},
         false},
        {"4.6.6",
         {"InvalidpathLenConstraintTest6EE.crt", "pathLenConstraint0subCACert.crt",
          "pathLenConstraint0CACert.crt"},
         false},
        {"4.6.7", {"ValidpathLenConstraintTest7EE.crt", "pathLenConstraint0CACert.crt"}, true},
        {"4.6.8", {"ValidpathLenConstraintTest8EE.crt", "pathLenConstraint0CACert.crt"}, true},
        {"4.7.1",
         {"InvalidkeyUsageCriticalkeyCertSignFalseTest1EE.crt",
          "keyUsageCriticalkeyCertSignFalseCACert.crt"},
         false},
        {"4.7.2",
         {"InvalidkeyUsageNotCriticalkeyCertSignFalseTest2EE.crt",
          "keyUsageNotCriticalkeyCertSignFalseCACert.crt"},
         false},
        {"4.7.3", {"ValidkeyUsageNotCriticalTest3EE.crt", "keyUsageNotCriticalCACert.crt"}, true},
    };
    for (const auto& t : table) {
        EXPECT_EQ(ValidPath(t.path), t.valid) << "PKITS " << t.test;
    }
}
