// Pinned keys against the pin openssl computes for a certificate, and the
// 14-digit UTC time at its edges.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsNow.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

std::string PinsPeerFile(const char* name) {
    return SourceDir() + "/tests/zorva/net/tls/data/peer/" + name;
}

// base64(SHA-256(SubjectPublicKeyInfo)) by the openssl command line.
std::string OpensslPin(const char* name) {
    int code = 0;
    std::string out = RunCommand("openssl x509 -inform DER -in " + PinsPeerFile(name) +
                                     " -pubkey -noout | openssl pkey -pubin -outform DER | "
                                     "openssl dgst -sha256 -binary | base64",
                                 "", &code);
    // A SHA-256 hash has 32 bytes, which base64 turns into 44 characters; the 45th is the newline,
    // cut off here.
    return code == 0 && out.size() == 45 ? out.substr(0, 44) : "";
}

TEST(ZTlsPinnedKeys, ListEntries) {
    // The second pin is a real one of another certificate, so its rows fail by mismatch and not by
    // bad form.
    std::string pin = OpensslPin("p256-leaf.der"), other = OpensslPin("ed25519-leaf.der");
    ASSERT_FALSE(pin.empty());
    ASSERT_FALSE(other.empty());
    std::string der;
    ASSERT_TRUE(ReadFile(PinsPeerFile("p256-leaf.der"), &der));
    struct Row {
        const char* name;
        std::string list;
        bool passes;
    };
    // Entries are split at semicolons and compared exactly: a leading space, a changed case or a
    // missing padding character makes a pin fail, while an empty list checks nothing.
    const Row rows[] = {
        {"no pins", "", true},
        {"the pin", pin, true},
        {"second of two", other + ";" + pin, true},
        {"trailing separator", pin + ";", true},
        {"space after the separator", other + "; " + pin, false},
        {"another key", other, false},
        {"pin in lower case",
         [&] {
             std::string lower = pin;
             for (char& ch : lower)
                 ch = char(tolower(ch));
             return lower;
         }(),
         false},
        {"pin without padding", pin.substr(0, 43), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No loop is needed, because the check is called directly on certificate bytes and no
        // connection is opened.
        ZTlsConnection c(nullptr);
        c.SetPinnedPublicKeys(row.list.c_str());
        EXPECT_EQ(ZTlsConnectionSeam::CheckPinnedKeys(
                      &c, reinterpret_cast<const uint8_t*>(der.data()), int32_t(der.size())),
                  row.passes);
    }
    // The pin is the matching one, so the cut to 10 bytes is what makes the check fail.
    ZTlsConnection c(nullptr);
    c.SetPinnedPublicKeys(pin.c_str());
    EXPECT_FALSE(ZTlsConnectionSeam::CheckPinnedKeys(
        &c, reinterpret_cast<const uint8_t*>(der.data()), 10)); // no SubjectPublicKeyInfo
}

TEST(ZTlsNow14, Edges) {
    // File times count 100-nanosecond steps from 1601; k1970 is the start of 1970 on that scale,
    // and a second has ten million steps.
    const uint64_t k1970 = 116444736000000000ull, second = 10000000ull;
    struct Row {
        uint64_t fileTime;
        const char* text;
    };
    // Times before 1970 are raised to its start, and times past the year 9999 are held at its last
    // second. The 2024 row adds second - 1, so it shows that a fraction is cut, not rounded up
    // into March.
    const Row rows[] = {
        {0, "19700101000000"},
        {k1970 - 1, "19700101000000"},
        {k1970, "19700101000000"},
        {k1970 + 951782399 * second, "20000228235959"},
        {k1970 + 1709251199 * second + second - 1, "20240229235959"},
        {k1970 + 1709251200 * second, "20240301000000"},
        {k1970 + 253402300799ull * second, "99991231235959"},
        {~0ull, "99991231235959"},
    };
    for (const Row& row : rows) {
        // 14 digits and the terminating zero.
        char text[15];
        ZTlsNow14FromFileTime(row.fileTime, text);
        EXPECT_STREQ(text, row.text) << row.fileTime;
    }
    char now[15];
    ZTlsNow14(now);
    EXPECT_EQ(std::string(now).size(), 14u);
    // Digits of fixed width sort as text in time order, so a string comparison is enough to test
    // the real clock.
    EXPECT_GE(std::string(now), "20250101000000");
}

} // namespace
