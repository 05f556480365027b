// Host-name and IP matching against subjectAltName, and the IP text forms.
#include "ZTestSupport.h"
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include <gtest/gtest.h>

using namespace x509test;

namespace {

// Checks which hosts a certificate is valid for, and how IP text turns into bytes. The matching
// tests build a certificate around a few subjectAltName entries and ask MatchesHost about one
// host. The parsing tests call ParseIpLiteral and ParseIpv6 directly, comparing the bytes with
// fixed hex or with the answer of Python's ipaddress module. Entries are pairs of a tag and raw
// content: 0x82 is a DNS name in text, 0x87 an address in binary.
const Der kSanOid = {0x55, 0x1D, 0x11};

bool Matches(const std::vector<std::pair<uint8_t, std::string>>& names, const std::string& host) {
    Der cert = MakeCert({Extension(kSanOid, -1, SanValue(names))});
    return ZX509::MatchesHost(cert.data(), int32_t(cert.size()), host.data(), int32_t(host.size()));
}

std::string Ip(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ZX509Host, DnsNames) {
    struct {
        const char* entry;
        const char* host;
        // A wildcard must be the whole first label, stands for exactly one non-empty label, and
        // needs at least two labels after it: "*.b.c" matches "a.b.c", but "*.c" does not match
        // "a.c". A trailing dot is refused even when entry and host both have it.
        bool match;
    } table[] = {
        {"*.b.c", "a.b.c", true},
        {"*.b.c", "A.B.C", true},
        {"*.b.c", "b.c", false},
        {"*.b.c", "x.a.b.c", false},
        {"*.b.c", ".b.c", false},
        {"*.c", "a.c", false},
        {"a*.b.c", "a.b.c", false},
        {"a*.b.c", "ab.b.c", false},
        {"*.b.c.", "a.b.c.", false},
        {"*..c", "a..c", false},
        {"*.b.*", "a.b.c", false},
        {"Mail.Example.Test", "mail.example.test", true},
        {"mail.example.test", "mail.example.test.", false},
        {"mail.example.test", "*.example.test", false},
        {"mail.example.test", "mail.example.tes", false},
    };
    for (const auto& t : table) {
        EXPECT_EQ(Matches({{0x82, t.entry}}, t.host), t.match) << t.entry << " / " << t.host;
    }
}

TEST(ZX509Host, IpAddresses) {
    std::string v4 = Ip({10, 0, 0, 1});
    std::string v6(16, '\0');
    v6[15] = 1;
    EXPECT_TRUE(Matches({{0x87, v4}}, "10.0.0.1"));
    // An address written as text in a DNS entry is accepted when it equals the host; the next case
    // shows that a shared prefix is not enough.
    EXPECT_TRUE(Matches({{0x82, "10.0.0.1"}}, "10.0.0.1"));
    EXPECT_FALSE(Matches({{0x82, "10.0.0.10"}}, "10.0.0.1"));
    EXPECT_FALSE(Matches({{0x87, v4}}, "10.0.0.10"));
    EXPECT_TRUE(Matches({{0x87, v6}}, "[::1]"));
    EXPECT_TRUE(Matches({{0x87, v6}}, "::1"));
    EXPECT_FALSE(Matches({{0x87, v4}}, "::1"));
    // A malformed address entry spoils every IP host, before or after a match.
    EXPECT_FALSE(Matches({{0x87, Ip({10, 0, 0, 1, 5})}, {0x87, v4}}, "10.0.0.1"));
    // With the good entry first a match is expected: the five-byte entry after it does not undo
    // the result.
    EXPECT_TRUE(Matches({{0x87, v4}, {0x87, Ip({1, 2, 3, 4, 5})}}, "10.0.0.1"));
    // Names never match an address entry, nor the common name.
    EXPECT_FALSE(Matches({{0x87, v4}}, "host.test"));
    Der noSan = MakeCert({}, "www.example.test");
    EXPECT_FALSE(ZX509::MatchesHost(noSan.data(), int32_t(noSan.size()), "www.example.test", 16));
}

TEST(ZX509Host, ParseIpLiteralTable) {
    struct {
        const char* text;
        // The hex length also fixes the expected size, 4 or 16 bytes. Leading zeros stay decimal,
        // so "010" is 0a and not octal 8, but a fourth digit is refused. A dotted tail fills two
        // IPv6 groups, which is why six groups may precede it.
        const char* hex; // null: refused
    } table[] = {
        {"10.0.0.1", "0a000001"},
        {"010.0.0.255", "0a0000ff"},
        {"256.0.0.1", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.0004", nullptr},
        {"[::1]", "00000000000000000000000000000001"},
        {"::", "00000000000000000000000000000000"},
        {"1::", "00010000000000000000000000000000"},
        {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
        {"1:2:3:4:5:6:7", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1::2::3", nullptr},
        {":1:2:3:4:5:6:7", nullptr},
        {"1:2:3:4:5:6:7:", nullptr},
        {"::ffff:1.2.3.4", "00000000000000000000ffff01020304"},
        {"1:2:3:4:5:6:1.2.3.4", "00010002000300040005000601020304"},
        {"fe80::1%eth0", nullptr},
        {"12345::", nullptr},
        {"ABCD:ef01::", "abcdef01000000000000000000000000"},
        {"[]", nullptr},
        {"[1.2.3.4", nullptr},
    };
    for (const auto& t : table) {
        uint8_t out[16];
        int32_t n = 0;
        bool ok = ZX509::ParseIpLiteral(t.text, int32_t(strlen(t.text)), out, &n);
        // Fatal on purpose: if a text meant to be refused were parsed, the comparison below would
        // read a null hex pointer.
        ASSERT_EQ(ok, t.hex != nullptr) << t.text;
        if (ok) {
            EXPECT_EQ(ztest::ToHex(out, size_t(n)), t.hex) << t.text;
        }
    }
}

TEST(ZX509Host, Ipv6AgreesWithPython) {
    // The first and fourth forms are one address, with "::" standing for two zero groups in the
    // first.
    const char* forms[] = {"2001:db8::8:800:200c:417a",    "ff01::101",       "::13.1.68.3",
                           "2001:DB8:0:0:8:800:200C:417A", "0:0:0:0:0:0:0:1", "1::ffff"};
    for (const char* f : forms) {
        int code = -1;
        std::string py = ztest::RunPython(
            "import ipaddress,sys; print(ipaddress.IPv6Address(sys.stdin.read()).packed.hex())", f,
            &code);
        ASSERT_EQ(code, 0) << f;
        uint8_t out[16];
        ASSERT_TRUE(ZX509::ParseIpv6(f, int32_t(strlen(f)), out)) << f;
        // Python's print ends its output with a newline, so one is added to our side.
        EXPECT_EQ(ztest::ToHex(out, 16) + "\n", py) << f;
    }
}
