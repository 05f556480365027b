// NIST PKITS paths for what the certificate functions judge: signatures,
// validity, name chaining, basicConstraints, pathLenConstraint (past
// self-issued CAs), keyUsage and name constraints on directory names,
// e-mail addresses and DNS names. A path is walked with the building
// blocks the chain verifiers use (the PKITS end certificates are not TLS
// server certificates, so the leaf and host checks do not apply).
#include "ZTestSupport.h"
#include "ZX509.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Der = std::vector<uint8_t>;

// A failed read is recorded with the file name but does not stop the test. The caller goes on with
// whatever s holds, so the later parse decides the verdict for that path.
Der Cert(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(ztest::CryptoVectorsDir() + "/x509/PKITS_data/certs/" + name, &s))
        << name;
    return Der(s.begin(), s.end());
}

// Compares the name bytes that the two getters return, with no folding of case or spaces, so two
// spellings of one name do not link. The lengths are compared before memcmp, which keeps it from
// running past the shorter name, and the && order means the out values are read only once both
// getters have succeeded.
bool Linked(const Der& child, const Der& parent) {
    const uint8_t *issuer, *subject;
    int32_t a, b;
    return ZX509::GetIssuer(child.data(), int32_t(child.size()), &issuer, &a) &&
           ZX509::GetSubject(parent.data(), int32_t(parent.size()), &subject, &b) && a == b &&
           memcmp(issuer, subject, size_t(a)) == 0;
}

// path: end certificate first, then each issuer, up to below the anchor.
bool ValidPath(const std::vector<std::string>& names) {
    // A fixed moment, midnight on 1 January 2020 in YYYYMMDDHHMMSS form, so that the expected
    // results of the date rows do not change with the day the tests run.
    const char* now = "20200101000000";
    std::vector<Der> path;
    for (const std::string& n : names)
        path.push_back(Cert(n));
    // The anchor is loaded here and is not part of path. Only its subject name and public key are
    // used: its own dates, CA flags and constraints are not judged.
    Der anchorCert = Cert("TrustAnchorRootCertificate.crt");
    ZCertKey anchor = {};
    if (!ZX509::ReadPublicKey(anchorCert.data(), int32_t(anchorCert.size()), &anchor)) return false;
    // Each certificate of the path must be in its validity period, CAs as well as the end
    // certificate. This is why 4.2.1, with a bad date in the CA, and 4.2.2, with one in the end
    // certificate, can share the same check.
    for (const Der& c : path) {
        if (!ZX509::IsValidAt(c.data(), int32_t(c.size()), now)) return false;
    }
    // A CA's depth counts the intermediates below it that are not
    // self-issued.
    int32_t depth = 0;
    // Here i is the child and i + 1 its issuer, so each pass judges one link. The topmost
    // certificate has no issuer inside path, and its link to the anchor is checked after the loop.
    // A path of one certificate skips the loop.
    for (size_t i = 0; i + 1 < path.size(); i++) {
        const Der& ca = path[i + 1];
        ZCertKey key = {};
        // The end certificate (i == 0) is not an intermediate and never counts. In 4.6.16 the
        // first CA is checked at depth 0. That CA is not self-issued, so the next one is checked
        // at depth 1. The self-issued CA then adds nothing, and the top CA is also checked at
        // depth 1, which its path length of 0 does not allow.
        if (i > 0 && !ZX509::IsSelfIssued(path[i].data(), int32_t(path[i].size()))) depth++;
        // The order matters: ReadPublicKey must fill key before VerifySignedBy uses it to check
        // the child's signature. The name link and the CA check come first, so a certificate that
        // may not issue is refused before its key is used.
        if (!Linked(path[i], ca) || !ZX509::CheckCa(ca.data(), int32_t(ca.size()), depth, 1) ||
            !ZX509::ReadPublicKey(ca.data(), int32_t(ca.size()), &key) ||
            !ZX509::VerifySignedBy(path[i].data(), int32_t(path[i].size()), &key)) {
            return false;
        }
    }
    // Parallel arrays in the order of path, end certificate first. The pointers borrow the buffers
    // held by path, so path must stay alive and unchanged until the call below returns.
    std::vector<const uint8_t*> certs;
    std::vector<int32_t> lengths;
    for (const Der& c : path) {
        certs.push_back(c.data());
        lengths.push_back(int32_t(c.size()));
    }
    // The whole path goes in at once because a constraint in one CA binds the names in
    // certificates further down, not just in the one it signed. In 4.13.12 the end certificate is
    // two steps below the DN1 CA. The anchor is not in the arrays, so constraints in it would not
    // be applied.
    if (!ZX509::PathNameConstraintsHold(certs.data(), lengths.data(), int32_t(path.size()), nullptr,
                                        0, false))
        return false;
    // The topmost certificate closes the chain: its issuer must be the anchor's subject and its
    // signature must verify with the anchor's key, read at the start. Without this step a path
    // that is consistent in itself would pass under any root.
    const Der& last = path.back();
    return Linked(last, anchorCert) &&
           ZX509::VerifySignedBy(last.data(), int32_t(last.size()), &anchor);
}

} // namespace

TEST(ZX509Pkits, SelectedPaths) {
    // Each path lists the end certificate first and leaves out the anchor, as ValidPath expects; a
    // reversed list would fail at the first link. In 4.6.17 the depths passed for the four CAs are
    // 0, 0, 1 and 1: only the subCA that is not self-issued raises the count, so the top CA's
    // limit of 1 still holds.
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
        {"4.6.15",
         {"ValidSelfIssuedpathLenConstraintTest15EE.crt", "pathLenConstraint0SelfIssuedCACert.crt",
          "pathLenConstraint0CACert.crt"},
         true},
        {"4.6.16",
         {"InvalidSelfIssuedpathLenConstraintTest16EE.crt", "pathLenConstraint0subCA2Cert.crt",
          "pathLenConstraint0SelfIssuedCACert.crt", "pathLenConstraint0CACert.crt"},
         false},
        {"4.6.17",
         {"ValidSelfIssuedpathLenConstraintTest17EE.crt",
          "pathLenConstraint1SelfIssuedsubCACert.crt", "pathLenConstraint1subCACert.crt",
          "pathLenConstraint1SelfIssuedCACert.crt", "pathLenConstraint1CACert.crt"},
         true},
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
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the PKITS number
    // in the message tells which row it was.
    for (const auto& t : table) {
        EXPECT_EQ(ValidPath(t.path), t.valid) << "PKITS " << t.test;
    }
}

// Section 4.13 but for the URI forms (not checked: their critical
// constraints refuse every certificate with a URI).
TEST(ZX509Pkits, NameConstraints) {
    // These two CAs serve many rows, both as the direct issuer and as the upper CA above a
    // subordinate one.
    const std::string dn1 = "nameConstraintsDN1CACert.crt", dn3 = "nameConstraintsDN3CACert.crt";
    // The ee field is a file name stem, completed in the loop below. The cas field lists the
    // issuers nearest first, so a subCA stands before the CA that issued it.
    struct {
        const char* test;
        const char* ee; // <ee>EE.crt
        std::vector<std::string> cas;
        bool valid;
    } table[] = {
        {"4.13.1", "ValidDNnameConstraintsTest1", {dn1}, true},
        {"4.13.2", "InvalidDNnameConstraintsTest2", {dn1}, false},
        {"4.13.3", "InvalidDNnameConstraintsTest3", {dn1}, false},
        {"4.13.4", "ValidDNnameConstraintsTest4", {dn1}, true},
        {"4.13.5", "ValidDNnameConstraintsTest5", {"nameConstraintsDN2CACert.crt"}, true},
        {"4.13.6", "ValidDNnameConstraintsTest6", {dn3}, true},
        {"4.13.7", "InvalidDNnameConstraintsTest7", {dn3}, false},
        {"4.13.8", "InvalidDNnameConstraintsTest8", {"nameConstraintsDN4CACert.crt"}, false},
        {"4.13.9", "InvalidDNnameConstraintsTest9", {"nameConstraintsDN4CACert.crt"}, false},
        {"4.13.10", "InvalidDNnameConstraintsTest10", {"nameConstraintsDN5CACert.crt"}, false},
        {"4.13.11", "ValidDNnameConstraintsTest11", {"nameConstraintsDN5CACert.crt"}, true},
        {"4.13.12",
         "InvalidDNnameConstraintsTest12",
         {"nameConstraintsDN1subCA1Cert.crt", dn1},
         false},
        {"4.13.13",
         "InvalidDNnameConstraintsTest13",
         {"nameConstraintsDN1subCA2Cert.crt", dn1},
         false},
        {"4.13.14",
         "ValidDNnameConstraintsTest14",
         {"nameConstraintsDN1subCA2Cert.crt", dn1},
         true},
        {"4.13.15",
         "InvalidDNnameConstraintsTest15",
         {"nameConstraintsDN3subCA1Cert.crt", dn3},
         false},
        {"4.13.16",
         "InvalidDNnameConstraintsTest16",
         {"nameConstraintsDN3subCA1Cert.crt", dn3},
         false},
        {"4.13.17",
         "InvalidDNnameConstraintsTest17",
         {"nameConstraintsDN3subCA2Cert.crt", dn3},
         false},
        {"4.13.18",
         "ValidDNnameConstraintsTest18",
         {"nameConstraintsDN3subCA2Cert.crt", dn3},
         true},
        {"4.13.19",
         "ValidDNnameConstraintsTest19",
         {"nameConstraintsDN1SelfIssuedCACert.crt", dn1},
         true},
        {"4.13.20", "InvalidDNnameConstraintsTest20", {dn1}, false},
        {"4.13.21", "ValidRFC822nameConstraintsTest21", {"nameConstraintsRFC822CA1Cert.crt"}, true},
        {"4.13.22",
         "InvalidRFC822nameConstraintsTest22",
         {"nameConstraintsRFC822CA1Cert.crt"},
         false},
        {"4.13.23", "ValidRFC822nameConstraintsTest23", {"nameConstraintsRFC822CA2Cert.crt"}, true},
        {"4.13.24",
         "InvalidRFC822nameConstraintsTest24",
         {"nameConstraintsRFC822CA2Cert.crt"},
         false},
        {"4.13.25", "ValidRFC822nameConstraintsTest25", {"nameConstraintsRFC822CA3Cert.crt"}, true},
        {"4.13.26",
         "InvalidRFC822nameConstraintsTest26",
         {"nameConstraintsRFC822CA3Cert.crt"},
         false},
        {"4.13.27",
         "ValidDNandRFC822nameConstraintsTest27",
         {"nameConstraintsDN1subCA3Cert.crt", dn1},
         true},
        {"4.13.28",
         "InvalidDNandRFC822nameConstraintsTest28",
         {"nameConstraintsDN1subCA3Cert.crt", dn1},
         false},
        {"4.13.29",
         "InvalidDNandRFC822nameConstraintsTest29",
         {"nameConstraintsDN1subCA3Cert.crt", dn1},
         false},
        {"4.13.30", "ValidDNSnameConstraintsTest30", {"nameConstraintsDNS1CACert.crt"}, true},
        {"4.13.31", "InvalidDNSnameConstraintsTest31", {"nameConstraintsDNS1CACert.crt"}, false},
        {"4.13.32", "ValidDNSnameConstraintsTest32", {"nameConstraintsDNS2CACert.crt"}, true},
        {"4.13.33", "InvalidDNSnameConstraintsTest33", {"nameConstraintsDNS2CACert.crt"}, false},
        {"4.13.38", "InvalidDNSnameConstraintsTest38", {"nameConstraintsDNS1CACert.crt"}, false},
    };
    for (const auto& t : table) {
        // Row 4.13.1 becomes ValidDNnameConstraintsTest1EE.crt followed by
        // nameConstraintsDN1CACert.crt. The end certificate has to go in before the CAs are
        // appended.
        std::vector<std::string> path = {std::string(t.ee) + "EE.crt"};
        path.insert(path.end(), t.cas.begin(), t.cas.end());
        // The rows go through the full ValidPath, so one marked true needs good dates, links and
        // signatures besides names that satisfy the constraints.
        EXPECT_EQ(ValidPath(path), t.valid) << "PKITS " << t.test;
    }
}
