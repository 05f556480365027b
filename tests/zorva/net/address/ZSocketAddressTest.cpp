// IP literals: the edge cases of the parser, and a generated table of
// bracketed, zoned, mapped and broken forms checked against python's
// ipaddress module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZSocketAddress.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

// The kind decides how many address bytes count: 4 or 16. A refused address gives "", which
// matches the empty hex in the tables.
std::string Hex(const ZSocketAddress& a) {
    return a.kind == 4   ? ztest::ToHex(a.address, 4)
           : a.kind == 6 ? ztest::ToHex(a.address, 16)
                         : "";
}

// Kind is 4 or 6 for a parsed literal and 0 for a refused one, which goes with an empty hex.
struct ParseCase {
    const char* text;
    int kind;
    const char* hex;
};

// Brackets must come as a pair and may only enclose the whole text, and a zone after "%" is
// accepted but leaves no trace in the bytes. An IPv4-mapped literal stays kind 6 with all 16 bytes
// and is not reduced to IPv4.
TEST(ZSocketAddressTest, ParseEdgeCases) {
    // The address has 39 characters, the "%" makes 40 and the 23-letter zone brings the text to
    // exactly 63.
    const std::string long63 = "1111:2222:3333:4444:5555:6666:7777:8888%" + std::string(23, 'z');
    const ParseCase cases[] = {
        {"192.0.2.7", 4, "c0000207"},
        {"2001:db8::1", 6, "20010db8000000000000000000000001"},
        {"[2001:db8::1]", 6, "20010db8000000000000000000000001"},
        {"fe80::1%3", 6, "fe800000000000000000000000000001"},
        {"[fe80::1%12]", 6, "fe800000000000000000000000000001"},
        {"[::1", 0, ""},
        {"::1]", 0, ""},
        {"1.2.3.4]", 0, ""},
        {"", 0, ""},
        {"[]", 0, ""},
        {"[1.2.3.4]x", 0, ""},
        {"localhost", 0, ""},
        {"1.2.3.256", 0, ""},
        {"::ffff:1.2.3.4", 6, "00000000000000000000ffff01020304"},
    };
    for (const ParseCase& c : cases) {
        ZSocketAddress a;
        ZSocketAddress::Parse(&a, c.text, 993);
        EXPECT_EQ(a.kind, c.kind) << c.text;
        EXPECT_EQ(Hex(a), c.hex) << c.text;
        // A refused text must leave the port at 0 too, not the 993 passed in.
        EXPECT_EQ(a.port, c.kind ? 993 : 0) << c.text;
    }
    ZSocketAddress a;
    // Parse gives back a pointer to the address, so the result can be checked in the same
    // expression. Null text is refused like any other bad literal.
    EXPECT_EQ(ZSocketAddress::Parse(&a, nullptr, 1)->kind, 0);
    // 63 characters are copied; one more is left over.
    std::string text64 = "1.2.3.4" + std::string(57, ' ');
    // Seven characters of address and 57 blanks make 64, one more than is copied.
    EXPECT_EQ(ZSocketAddress::Parse(&a, text64.c_str(), 1)->kind, 0);
    EXPECT_EQ(ZSocketAddress::Parse(&a, long63.c_str(), 1)->kind, 6);
}

TEST(ZSocketAddressTest, EqualIgnoresPortsAndNeedsOneKind) {
    ZSocketAddress a, b, six, none1, none2;
    ZSocketAddress::Parse(&a, "10.0.0.1", 25);
    ZSocketAddress::Parse(&b, "10.0.0.1", 587);
    ZSocketAddress::Parse(&six, "::ffff:10.0.0.1", 25);
    ZSocketAddress::Clear(&none1);
    ZSocketAddress::Clear(&none2);
    EXPECT_TRUE(ZSocketAddress::Equal(a, b));
    EXPECT_FALSE(ZSocketAddress::Equal(a, six));
    EXPECT_FALSE(ZSocketAddress::Equal(none1, none2));
    EXPECT_EQ(ZSocketAddress::Ipv6Bytes(a), nullptr);
    // The result points into the address object itself, so it must not be used after that object
    // is gone.
    EXPECT_EQ(ZSocketAddress::Ipv6Bytes(six), six.address);
    ZSocketAddress any;
    ZSocketAddress::Any(&any, true, 7);
    EXPECT_EQ(any.kind, 6);
    EXPECT_EQ(any.port, 7);
    // The IPv6 wildcard is all zeros: 16 bytes, or 32 hex digits.
    EXPECT_EQ(Hex(any), std::string(32, '0'));
}

// Python mirrors the parser's own rules (brackets, zone, 63 characters) and
// leaves the literal itself to ipaddress; the texts come from a seeded
// generator of valid, bracketed, zoned, mapped and damaged forms.
const char* kPythonTable = R"PY(
import ipaddress, json, random
rng = random.Random(1905)
def v4(): return '.'.join(str(rng.randrange(256)) for _ in range(4))
def v6():
    groups = ['%x' % rng.randrange(65536) for _ in range(8)]
    form = rng.randrange(4)
    if form == 0: return ':'.join(groups)
    if form == 1:
        i = rng.randrange(8); j = rng.randrange(i, 8)
        return ':'.join(groups[:i]) + '::' + ':'.join(groups[j+1:])
    if form == 2: return '::ffff:' + v4()
    return ':'.join(groups[:6]) + ':' + v4()
def damage(t):
    k = rng.randrange(6)
    if k == 0 and t: i = rng.randrange(len(t)); return t[:i] + t[i+1:]
    if k == 1: i = rng.randrange(len(t)+1); return t[:i] + rng.choice('.:%[]g0 x') + t[i:]
    if k == 2: return '0' + t
    if k == 3: return t + '.1'
    if k == 4: return t.upper()
    return t.replace(':', ':0', 1)
texts = ['', '[', ']', '[]', '%', '[%1]', '::', '[::]', '0.0.0.0', '01.2.3.4', '1.2.3',
         '1.2.3.4.5', '::ffff:01.2.3.4', '1::2::3', 'a' * 64, '1' * 63, '[' + '1' * 63 + ']']
for _ in range(600):
    t = v4() if rng.randrange(2) else v6()
    r = rng.randrange(6)
    if r == 1: t = '[' + t + ']'
    if r == 2: t = t + '%' + rng.choice(['eth0', '3', '', 'x' * 40])
    if r == 3: t = '[' + t + '%' + str(rng.randrange(99)) + ']'
    if r == 4: t = damage(t)
    if r == 5: t = rng.choice(['[', '']) + damage(t) + rng.choice([']', '', ']x'])
    texts.append(t)
def expect(text):
    p = text; bracketed = p.startswith('[')
    if bracketed: p = p[1:]
    core = ''
    while p and p[0] not in ']%' and len(core) < 63: core += p[0]; p = p[1:]
    if p.startswith('%'):
        while p and p[0] != ']': p = p[1:]
    if bracketed:
        if not p.startswith(']'): return None
        p = p[1:]
    elif p.startswith(']'): return None
    if p or not core: return None
    for cls in (ipaddress.IPv4Address, ipaddress.IPv6Address):
        try: return cls(core)
        except ValueError: pass
    return None
for t in texts:
    a = expect(t)
    print(json.dumps({'text': t, 'kind': 0 if a is None else a.version,
                      'hex': '' if a is None else a.packed.hex()}))
)PY";

// The script prints one JSON object per line: the 17 fixed texts and then 600 generated ones. The
// fixed seed makes the generator repeat its texts, so a failing text can be found again on the
// next run.
TEST(ZSocketAddressTest, ParseAgreesWithPythonIpaddress) {
    int exitCode = -1;
    std::string out = ztest::RunPython(kPythonTable, "", &exitCode);
    // Stops here if Python failed, since its output could not then be relied on as JSON rows.
    ASSERT_EQ(exitCode, 0);
    int checked = 0, valid = 0;
    size_t at = 0;
    while (at < out.size()) {
        // If the last line has no line end, find gives npos; substr then takes the rest of the
        // output and the next step moves to its end, so the loop still finishes.
        size_t end = out.find('\n', at);
        nlohmann::json row = nlohmann::json::parse(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
        std::string text = row["text"];
        ZSocketAddress a;
        ZSocketAddress::Parse(&a, text.c_str(), 443);
        // The quotes make empty texts and stray blanks visible in a failure message.
        EXPECT_EQ(a.kind, row["kind"].get<int>()) << "'" << text << "'";
        EXPECT_EQ(Hex(a), row["hex"].get<std::string>()) << "'" << text << "'";
        checked++;
        valid += a.kind != 0;
    }
    // All 617 rows should arrive; a table cut short would otherwise pass unnoticed.
    EXPECT_GT(checked, 600);
    EXPECT_GT(valid, 200); // the table is not all refusals
    // Refusals need a floor as well, or a generator that made only good literals would leave the
    // error paths untested.
    EXPECT_GT(checked - valid, 100);
}

} // namespace
