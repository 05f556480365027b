// Name constraints on hand-made certificates: the matching rules of DNS
// names, IP addresses, e-mail addresses and directory names, the forms that
// are not checked, malformed values, and which certificates of a path a
// constraint binds. The verdicts of real chains against openssl's are in
// the chain corpus (ZSystemChainTest) and the s_server table
// (ZTlsVerdictsTest); the NIST paths in ZX509PkitsTest.
#include "ZTestSupport.h"
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include <gtest/gtest.h>

using namespace x509test;

namespace {

// Tests whether the names in a certificate obey a nameConstraints value. Builders encode the value
// and a leaf with chosen subjectAltName entries, and Satisfies passes both to ZX509 directly, with
// no CA certificate involved. Most tables try a base as permitted and as excluded, since the two
// verdicts are nearly opposite. The last test builds whole paths instead and checks which
// certificates a constraint reaches. Names are pairs of a tag and raw content, used for constraint
// bases and certificate entries alike.
const Der kConstraintsSanOid = {0x55, 0x1D, 0x11};
const Der kNcOid = {0x55, 0x1D, 0x1E};

using Names = std::vector<std::pair<uint8_t, std::string>>;

// Wraps each base in a SEQUENCE of its own, with no minimum or maximum. For example {0x82, "test"}
// becomes 30 06 82 04 74 65 73 74. Constructed tags such as 0xA4 work too, if the text already
// holds the encoded content.
Der Subtrees(const Names& bases) {
    Der all;
    for (const auto& [tag, text] : bases)
        all = Cat({all, Tlv(0x30, Tlv(tag, Der(text.begin(), text.end())))});
    return all;
}

// A nameConstraints value; an empty list leaves that part out.
Der NcValue(const Names& permitted, const Names& excluded) {
    // Permitted (0xA0) goes before excluded (0xA1), the order the sequence prescribes; the
    // malformed-value test expects the reverse to be refused.
    Der parts;
    if (!permitted.empty()) parts = Tlv(0xA0, Subtrees(permitted));
    if (!excluded.empty()) parts = Cat({parts, Tlv(0xA1, Subtrees(excluded))});
    return Tlv(0x30, parts);
}

// The subject is always CN=leaf, which matters for directory constraints because the subject
// counts as a name there. An empty san leaves the extension out, and email goes to the
// certificate's subject.
Der Leaf(const Names& san, const std::string& email = "") {
    std::vector<Der> extensions;
    if (!san.empty()) extensions.push_back(Extension(kConstraintsSanOid, -1, SanValue(san)));
    return MakeCert(extensions, "leaf", "ca", email);
}

// critical is the flag of the constraint, not of the certificate's own extensions. It decides the
// outcome only for forms that ZX509 does not check.
bool Satisfies(const Der& value, bool critical, const Der& cert) {
    return ZX509::SatisfiesNameConstraints(value.data(), int32_t(value.size()), critical,
                                           cert.data(), int32_t(cert.size()));
}

// Keeps zero bytes, which addresses and masks are full of.
std::string ConstraintBytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ZX509NameConstraints, DnsSubtrees) {
    struct {
        const char* base;
        const char* name;
        // A base covers itself and whatever adds whole labels in front, so "wwwexample.test" is
        // outside "example.test". A leading dot leaves out the base itself, and the empty base
        // covers any name.
        bool within;
    } table[] = {
        {"example.test", "example.test", true},      {"example.test", "www.example.test", true},
        {"example.test", "a.b.example.test", true},  {"example.test", "WWW.Example.TEST", true},
        {"example.test", "wwwexample.test", false},  {"example.test", "example.tes", false},
        {"example.test", "xample.test", false},      {".example.test", "example.test", false},
        {".example.test", "www.example.test", true}, {"", "anything.test", true},
        {"example.test", "*.example.test", true},    {"www.example.test", "*.example.test", false},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(std::string(t.base) + " / " + t.name);
        Der leaf = Leaf({{0x82, t.name}});
        // As a permitted base: the leaf passes exactly when its only DNS name lies within.
        EXPECT_EQ(Satisfies(NcValue({{0x82, t.base}}, {}), true, leaf), t.within);
        // Excluded is the mirror image, but for wildcards that could stand
        // for a name of the subtree.
        bool wildcardCovers =
            std::string(t.name) == "*.example.test" && std::string(t.base) == "www.example.test";
        EXPECT_EQ(Satisfies(NcValue({}, {{0x82, t.base}}), false, leaf),
                  !t.within && !wildcardCovers);
    }
    // Every name must lie in a permitted subtree, none in an excluded one.
    Der two = Leaf({{0x82, "mail.example.test"}, {0x82, "mail.other.test"}});
    // mail.example.test is permitted, but mail.other.test lies in no permitted subtree, and one
    // such name is enough to refuse.
    EXPECT_FALSE(Satisfies(NcValue({{0x82, "example.test"}}, {}), true, two));
    // Permitted bases of one form are alternatives: each name needs to lie in just one of them.
    EXPECT_TRUE(Satisfies(NcValue({{0x82, "example.test"}, {0x82, "other.test"}}, {}), true, two));
    EXPECT_FALSE(
        Satisfies(NcValue({{0x82, "example.test"}}, {{0x82, "mail.example.test"}}), true, two));
}

TEST(ZX509NameConstraints, IpSubtrees) {
    std::string net10 = ConstraintBytes({10, 0, 0, 0, 255, 0, 0, 0});
    // A mask of zeros compares no bits and so covers the whole of IPv4.
    std::string everyV4 = ConstraintBytes({0, 0, 0, 0, 0, 0, 0, 0});
    std::string fd00(32, '\0');
    fd00[0] = char(0xFD);
    // Bytes 16 and 17 begin the mask, so the first two address bytes count: the net is fd00::/16,
    // with fd00::1 inside and fe00::1 outside.
    fd00[16] = fd00[17] = char(0xFF);
    std::string v6 = std::string(1, char(0xFD)) + std::string(14, '\0') + std::string(1, '\1');
    std::string otherV6 = std::string(1, char(0xFE)) + std::string(14, '\0') + std::string(1, '\1');
    struct {
        const char* what;
        // A base binds only names of its own form, so DNS names pass IP bases and the other way
        // round. IPv4 and IPv6 share one form: an IPv6 permit alone refuses an IPv4 address, while
        // an IPv4 exclusion does not touch an IPv6 one. An entry of five bytes is refused even
        // when only DNS is constrained.
        Names permitted, excluded, san;
        bool holds;
    } table[] = {
        {"v4 in the permitted net",
         {{0x87, net10}},
         {},
         {{0x87, ConstraintBytes({10, 1, 2, 3})}},
         true},
        {"v4 outside it", {{0x87, net10}}, {}, {{0x87, ConstraintBytes({11, 1, 2, 3})}}, false},
        {"v6 in the permitted net", {{0x87, fd00}}, {}, {{0x87, v6}}, true},
        {"v6 outside it", {{0x87, fd00}}, {}, {{0x87, otherV6}}, false},
        {"v4 against a v6 permit only",
         {{0x87, fd00}},
         {},
         {{0x87, ConstraintBytes({10, 1, 2, 3})}},
         false},
        {"every v4 excluded",
         {},
         {{0x87, everyV4}},
         {{0x87, ConstraintBytes({127, 0, 0, 1})}},
         false},
        {"v6 past a v4 exclusion", {}, {{0x87, everyV4}}, {{0x87, v6}}, true},
        {"DNS names pass IP subtrees",
         {{0x87, net10}},
         {{0x87, everyV4}},
         {{0x82, "a.test"}},
         true},
        {"IP addresses pass DNS subtrees",
         {{0x82, "a.test"}},
         {},
         {{0x87, ConstraintBytes({1, 2, 3, 4})}},
         true},
        {"an address of five bytes",
         {},
         {{0x82, "x.test"}},
         {{0x87, ConstraintBytes({1, 2, 3, 4, 5})}},
         false},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(Satisfies(NcValue(t.permitted, t.excluded), true, Leaf(t.san)), t.holds);
    }
}

// The three forms of an e-mail base: a mailbox, a host, a domain.
TEST(ZX509NameConstraints, EmailSubtrees) {
    struct {
        const char* base;
        const char* name;
        // A bare host covers mailboxes on that host alone, a leading dot covers only hosts below
        // the domain, and a full mailbox covers just itself. Case is ignored in the host part.
        bool within;
    } table[] = {
        {"example.test", "me@example.test", true},
        {"example.test", "me@EXAMPLE.Test", true},
        {"example.test", "me@mail.example.test", false},
        {"example.test", "me@badexample.test", false},
        {".example.test", "me@mail.example.test", true},
        {".example.test", "me@a.b.example.test", true},
        {".example.test", "me@example.test", false},
        {".example.test", "me@badexample.test", false},
        {"me@example.test", "me@example.test", true},
        {"me@example.test", "me@Example.TEST", true},
        {"me@example.test", "Me@example.test", false}, // the local part is exact
        {"me@example.test", "you@example.test", false},
        {"me@example.test", "me@mail.example.test", false},
        {"\"a@b\"@example.test", "\"a@b\"@example.test", true},
        {"example.test", "\"a@b\"@example.test", true}, // the host follows the last '@'
    };
    for (const auto& t : table) {
        SCOPED_TRACE(std::string(t.base) + " / " + t.name);
        // The DNS entry is there throughout and has no effect, as the bases are all e-mail ones.
        Der leaf = Leaf({{0x82, "a.example.test"}, {0x81, t.name}});
        // The two calls must give opposite answers, since e-mail names have no wildcards that
        // could be partly inside.
        EXPECT_EQ(Satisfies(NcValue({{0x81, t.base}}, {}), false, leaf), t.within);
        EXPECT_EQ(Satisfies(NcValue({}, {{0x81, t.base}}), false, leaf), !t.within);
    }
    // The subject's emailAddress stands in only when no entry is an e-mail.
    Der permit = NcValue({{0x81, "example.test"}}, {});
    EXPECT_FALSE(Satisfies(permit, false, Leaf({{0x82, "a.example.test"}}, "me@other.test")));
    EXPECT_TRUE(Satisfies(permit, false, Leaf({{0x82, "a.example.test"}}, "me@example.test")));
    EXPECT_TRUE(
        Satisfies(permit, false,
                  Leaf({{0x82, "a.example.test"}, {0x81, "me@example.test"}}, "me@other.test")));
    // An address without '@' and host is not judged as inside.
    EXPECT_FALSE(Satisfies(NcValue({}, {{0x81, "other.test"}}), false,
                           Leaf({{0x82, "a.example.test"}, {0x81, "example.test"}})));
    // The host after '@' is empty. Nothing shows the address to be outside other.test, so the
    // exclusion refuses it instead of letting it through.
    EXPECT_FALSE(Satisfies(NcValue({}, {{0x81, "other.test"}}), false,
                           Leaf({{0x82, "a.example.test"}, {0x81, "me@"}})));
    // Without e-mail bases such names are not looked at.
    EXPECT_TRUE(Satisfies(NcValue({{0x82, "example.test"}}, {}), true,
                          Leaf({{0x82, "a.example.test"}, {0x81, "example.test"}})));
}

namespace {

// One attribute of a directory name. The tag is kept apart from the text so that a test can state
// the same value in different string types, or in a type that is no string.
struct Ava {
    uint8_t type; // 2.5.4.<type>
    uint8_t tag;
    std::string value;
};
using Rdns = std::vector<std::vector<Ava>>;

// Encodes a Name: a SEQUENCE of RDNs, each a SET of attributes. Attributes stay in the order given
// rather than being sorted as DER asks, which lets a table row compare the same RDN in two orders.
// An empty list gives the empty Name, used as the base that covers everything.
Der DirectoryName(const Rdns& rdns) {
    Der all;
    for (const auto& rdn : rdns) {
        Der set;
        for (const Ava& a : rdn)
            set = Cat({set, Tlv(0x30, Cat({Oid({0x55, 0x04, a.type}),
                                           Tlv(a.tag, Der(a.value.begin(), a.value.end()))}))});
        all = Cat({all, Tlv(0x31, set)});
    }
    return Tlv(0x30, all);
}

std::string Text(const Der& d) {
    return std::string(d.begin(), d.end());
}

// UTF-16 and UTF-32 big-endian forms of an ASCII text.
std::string Wide(const std::string& ascii, int width) {
    std::string out;
    for (char c : ascii) {
        out.append(size_t(width - 1), '\0');
        out.push_back(c);
    }
    return out;
}

// Last arcs below 2.5.4: organization, organizational unit and common name.
constexpr uint8_t kO = 10, kOu = 11, kCn = 3;
// Tags of UTF8String, PrintableString, BMPString and UniversalString. Values in these types are
// compared as decoded text; a value with tag 0x04 must agree in tag and bytes.
constexpr uint8_t kUtf8 = 0x0C, kPrintable = 0x13, kBmp = 0x1E, kUniversal = 0x1C;

} // namespace

// A directory base covers the names whose first RDNs are its RDNs, strings
// compared with ASCII case and white space folded, across string types.
TEST(ZX509NameConstraints, DirectorySubtrees) {
    Rdns example = {{{kO, kUtf8, "Example"}}};
    struct {
        const char* what;
        Rdns base, name;
        // Outer white space is dropped and an inner run counts as one space, so "example \t  corp"
        // equals "Example Corp" but "ExampleCorp" does not. Folding stops at ASCII: the two bytes
        // of the umlaut must be identical, while the letters around it may differ in case.
        bool within;
    } table[] = {
        {"equal", example, example, true},
        {"a prefix", example, {{{kO, kUtf8, "Example"}}, {{kCn, kUtf8, "a"}}}, true},
        {"the name shorter", {{{kO, kUtf8, "Example"}}, {{kOu, kUtf8, "A"}}}, example, false},
        {"another value", example, {{{kO, kUtf8, "Other"}}, {{kCn, kUtf8, "a"}}}, false},
        {"another type", example, {{{kOu, kUtf8, "Example"}}}, false},
        {"not the first RDN", example, {{{kCn, kUtf8, "a"}}, {{kO, kUtf8, "Example"}}}, false},
        {"case and outer spaces", example, {{{kO, kPrintable, "  EXAMPLE "}}}, true},
        {"inner runs of white space",
         {{{kO, kUtf8, "Example Corp"}}},
         {{{kO, kUtf8, "example \t  corp"}}},
         true},
        {"a space is not nothing",
         {{{kO, kUtf8, "Example Corp"}}},
         {{{kO, kUtf8, "ExampleCorp"}}},
         false},
        {"BMPString", example, {{{kO, kBmp, Wide("example", 2)}}}, true},
        {"UniversalString",
         {{{kO, kBmp, Wide("Example", 2)}}},
         {{{kO, kUniversal, Wide("EXAMPLE", 4)}}},
         true},
        {"UTF-8 beyond ASCII", {{{kO, kUtf8, "B\xC3\xA4r"}}}, {{{kO, kUtf8, "b\xC3\xA4R"}}}, true},
        {"attributes of an RDN in any order",
         {{{kO, kUtf8, "Example"}, {kOu, kUtf8, "A"}}},
         {{{kOu, kUtf8, "a"}, {kO, kUtf8, "example"}}, {{kCn, kUtf8, "x"}}},
         true},
        {"an RDN with fewer attributes",
         {{{kO, kUtf8, "Example"}, {kOu, kUtf8, "A"}}},
         {{{kO, kUtf8, "Example"}}},
         false},
        {"other value types byte for byte", {{{kO, 0x04, "Ex"}}}, {{{kO, 0x04, "Ex"}}}, true},
        {"other value types by tag too", {{{kO, 0x04, "Ex"}}}, {{{kO, kUtf8, "Ex"}}}, false},
        {"the empty base", {}, example, true},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        // As a subjectAltName entry; the subject (CN=leaf) lies outside the
        // excluded base, and inside the permitted one added for it.
        Der leaf = Leaf({{0x82, "a.example.test"}, {0xA4, Text(DirectoryName(t.name))}});
        std::string base = Text(DirectoryName(t.base));
        std::string subject = Text(DirectoryName({{{kCn, kUtf8, "leaf"}}}));
        bool emptyBase = t.base.empty();
        // Here the base is the only constraint. The empty base is a prefix of any name, the
        // subject included, so excluding it refuses the leaf.
        EXPECT_EQ(Satisfies(NcValue({}, {{0xA4, base}}), false, leaf), !t.within && !emptyBase);
        // Two permitted bases: the subject CN=leaf needs the second, so the verdict depends on
        // whether the tested entry lies within the first.
        EXPECT_EQ(Satisfies(NcValue({{0xA4, base}, {0xA4, subject}}, {}), true, leaf), t.within);
    }
    // The subject itself is a directory name; an empty one is none.
    Der cnLeaf = DirectoryName({{{kCn, kUtf8, "LEAF"}}});
    Der dnsOnly = Leaf({{0x82, "a.example.test"}});
    // "LEAF" matches the subject's "leaf" through case folding, so the exclusion catches a leaf
    // that has no directory entry in its subjectAltName.
    EXPECT_FALSE(Satisfies(NcValue({}, {{0xA4, Text(cnLeaf)}}), false, dnsOnly));
    EXPECT_TRUE(Satisfies(NcValue({{0xA4, Text(cnLeaf)}}, {}), true, dnsOnly));
    // CN=leaf is not under O=Example, so a permitted directory base can refuse a certificate
    // because of its subject alone.
    EXPECT_FALSE(Satisfies(NcValue({{0xA4, Text(DirectoryName(example))}}, {}), true, dnsOnly));
    // Names whose strings do not decode are refused under a directory base.
    Der badUtf8 = DirectoryName({{{kO, kUtf8, "\xC3"}}});
    // Three bytes are not a whole number of two-byte characters. The UTF-8 case above is a lead
    // byte without its continuation.
    Der oddBmp = DirectoryName({{{kO, kBmp, "abc"}}});
    for (const Der& bad : {badUtf8, oddBmp}) {
        Der leaf = Leaf({{0x82, "a.example.test"}, {0xA4, Text(bad)}});
        // The undecodable name cannot be compared with the excluded base, so it is refused rather
        // than taken as different.
        EXPECT_FALSE(Satisfies(NcValue({}, {{0xA4, Text(DirectoryName(example))}}), false, leaf));
        // With DNS bases only, directory names are not examined and the same bad string does no
        // harm.
        EXPECT_TRUE(Satisfies(NcValue({{0x82, "example.test"}}, {}), false, leaf));
        // Here the bad string is in the constraint itself, which refuses even a leaf without
        // directory entries.
        EXPECT_FALSE(Satisfies(NcValue({}, {{0xA4, Text(bad)}}), false, dnsOnly));
    }
}

// A constraint on a form that is not checked binds only when critical, and
// then only a certificate that has a name of that form.
TEST(ZX509NameConstraints, FormsNotChecked) {
    // Tag 0x86 is a URI. The excluded text also begins the URI used below, but no comparison takes
    // place: presence of the form and the critical flag decide.
    Der uri = NcValue({}, {{0x86, "https://x.test"}});
    Der other =
        NcValue({{0xA0, Text(Cat({Oid({0x2B, 0x06, 0x01}), Tlv(0xA0, Tlv(0x0C, Der{'x'}))}))}}, {});
    Der dnsOnly = Leaf({{0x82, "a.example.test"}});
    Der withUri = Leaf({{0x82, "a.example.test"}, {0x86, "https://x.test/a"}});
    Der withOther =
        Leaf({{0x82, "a.example.test"},
              {0xA0, Text(Cat({Oid({0x2B, 0x06, 0x01}), Tlv(0xA0, Tlv(0x0C, Der{'y'}))}))}});
    // The constraint is critical, but the leaf has no URI, so there is nothing that would need
    // checking.
    EXPECT_TRUE(Satisfies(uri, true, dnsOnly));
    EXPECT_FALSE(Satisfies(uri, true, withUri));
    // The same pair as the line before, but not critical: the unchecked form is then ignored.
    EXPECT_TRUE(Satisfies(uri, false, withUri));
    EXPECT_TRUE(Satisfies(other, true, dnsOnly));
    // The base holds 'x' and the name 'y', and still the result follows the same pattern as for
    // URIs.
    EXPECT_FALSE(Satisfies(other, true, withOther));
    EXPECT_TRUE(Satisfies(other, false, withOther));
}

TEST(ZX509NameConstraints, MalformedValuesRefuse) {
    Der leaf = Leaf({{0x82, "a.example.test"}});
    // Base "test" covers the leaf's a.example.test, so in a well-formed permitted list this entry
    // would let the leaf pass.
    Der dns = Tlv(0x82, Der{'t', 'e', 's', 't'});
    Der subtree = Tlv(0x30, dns);
    struct {
        const char* what;
        // The rows break the structure in different places: empty or repeated lists, wrong order,
        // unknown tags, bad bases and trailing bytes. A minimum is refused even when it is 0, the
        // default, which DER leaves out. Tags 0xA1 and 0xA2 are 0x81 and 0x82 with the constructed
        // bit, wrong for plain text names.
        Der value;
    } table[] = {
        {"empty sequence", Tlv(0x30, {})},
        {"empty permitted list", Tlv(0x30, Tlv(0xA0, {}))},
        {"excluded before permitted", Tlv(0x30, Cat({Tlv(0xA1, subtree), Tlv(0xA0, subtree)}))},
        {"permitted twice", Tlv(0x30, Cat({Tlv(0xA0, subtree), Tlv(0xA0, subtree)}))},
        {"an unknown part", Tlv(0x30, Tlv(0xA2, subtree))},
        {"a minimum", Tlv(0x30, Tlv(0xA0, Tlv(0x30, Cat({dns, Tlv(0x80, Der{0})}))))},
        {"a maximum", Tlv(0x30, Tlv(0xA0, Tlv(0x30, Cat({dns, Tlv(0x81, Der{3})}))))},
        {"an IP base of 5 bytes", NcValue({{0x87, ConstraintBytes({1, 2, 3, 4, 5})}}, {})},
        {"a constructed DNS base", Tlv(0x30, Tlv(0xA0, Tlv(0x30, Tlv(0xA2, {}))))},
        {"a constructed e-mail base", Tlv(0x30, Tlv(0xA0, Tlv(0x30, Tlv(0xA1, {}))))},
        {"a directory base that is no Name", Tlv(0x30, Tlv(0xA0, Tlv(0x30, Tlv(0xA4, dns))))},
        {"a directory base with an empty RDN",
         Tlv(0x30, Tlv(0xA1, Tlv(0x30, Tlv(0xA4, Tlv(0x30, Tlv(0x31, {}))))))},
        {"bytes after the value", Cat({NcValue({{0x82, "test"}}, {}), Der{0}})},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        // critical is false here: being non-critical does not excuse a value that cannot be
        // parsed.
        EXPECT_FALSE(Satisfies(t.value, false, leaf));
    }
    // The counterpart to the refusals: the same base, properly encoded, accepts the leaf.
    EXPECT_TRUE(Satisfies(NcValue({{0x82, "test"}}, {}), false, leaf));
}

// Each CA's constraints bind every certificate below it, intermediates
// included, except self-issued ones above the leaf; the anchor's bind all.
TEST(ZX509NameConstraints, PathBindsEveryCertificateBelow) {
    Der permitExample = NcValue({{0x82, "example.test"}}, {});
    // Builds one CA of a path. A null nc means no constraints of its own. The san gives the CA
    // names that a constraint from above can refuse, and a cn equal to issuer makes it
    // self-issued.
    auto ca = [&](const std::string& cn, const std::string& issuer, const Der* nc,
                  const Names& san = {}) {
        std::vector<Der> extensions;
        if (nc) extensions.push_back(Extension(kNcOid, 0xFF, *nc));
        if (!san.empty()) extensions.push_back(Extension(kConstraintsSanOid, -1, SanValue(san)));
        return MakeCert(extensions, cn, issuer);
    };
    // The path runs from the leaf upwards. The anchor is passed as a bare nameConstraints value,
    // not as a certificate. The arrays hold pointers into the caller's buffers, so the
    // certificates must stay alive and unchanged during the call.
    auto holds = [](std::vector<const Der*> path, const Der* anchor = nullptr) {
        std::vector<const uint8_t*> p;
        std::vector<int32_t> n;
        for (const Der* d : path) {
            p.push_back(d->data());
            n.push_back(int32_t(d->size()));
        }
        return ZX509::PathNameConstraintsHold(p.data(), n.data(), int32_t(p.size()),
                                              anchor ? anchor->data() : nullptr,
                                              anchor ? int32_t(anchor->size()) : 0, true);
    };
    Der good = MakeCert({Extension(kConstraintsSanOid, -1, SanValue({{0x82, "www.example.test"}}))},
                        "leaf", "lower");
    Der bad = MakeCert({Extension(kConstraintsSanOid, -1, SanValue({{0x82, "www.other.test"}}))},
                       "leaf", "lower");
    Der lower = ca("lower", "upper", nullptr);
    // No constraints of its own, but a DNS name outside example.test, so a constraint from above
    // must refuse the intermediate itself.
    Der lowerNamed = ca("lower", "upper", nullptr, {{0x82, "ca.other.test"}});
    Der upper = ca("upper", "root", &permitExample);
    // Carries the same outside name as lowerNamed, but subject and issuer are both "lower". Only
    // that differs between the refused path and the accepted one.
    Der selfIssued = ca("lower", "lower", nullptr, {{0x82, "ca.other.test"}});
    EXPECT_TRUE(holds({&good, &lower, &upper}));
    EXPECT_FALSE(holds({&bad, &lower, &upper}));
    // The leaf is within the permitted subtree; the path fails because of the intermediate's
    // ca.other.test.
    EXPECT_FALSE(holds({&good, &lowerNamed, &upper}));
    EXPECT_TRUE(holds({&good, &selfIssued, &upper}));
    // No certificate in this path has constraints, so the verdicts here and in the next two cases
    // come from the anchor's value alone.
    EXPECT_TRUE(holds({&good, &lower}, &permitExample));
    EXPECT_FALSE(holds({&bad, &lower}, &permitExample));
    EXPECT_FALSE(holds({&good, &lowerNamed}, &permitExample));
    // The leaf is bound even when self-issued.
    Der selfIssuedLeaf = MakeCert(
        {Extension(kConstraintsSanOid, -1, SanValue({{0x82, "www.other.test"}}))}, "lower");
    EXPECT_FALSE(holds({&selfIssuedLeaf, &upper}));
    // A second nameConstraints extension makes the path fail.
    Der twice = MakeCert({Extension(kNcOid, 0xFF, permitExample),
                          Extension(kNcOid, 0xFF, NcValue({{0x82, "test"}}, {}))},
                         "upper", "root");
    EXPECT_FALSE(holds({&good, &lower, &twice}));
    const uint8_t* value;
    int32_t valueLength;
    bool critical;
    // The result has three values: 1 for found, 0 for absent and -1 for a repeated extension.
    // Callers must tell -1 from 0, or a repeated constraint would pass for none. The outputs start
    // uninitialised and are read only after the call that returns 1.
    EXPECT_EQ(ZX509::FindNameConstraints(twice.data(), int32_t(twice.size()), &value, &valueLength,
                                         &critical),
              -1);
    EXPECT_EQ(ZX509::FindNameConstraints(upper.data(), int32_t(upper.size()), &value, &valueLength,
                                         &critical),
              1);
    EXPECT_TRUE(critical);
    // The result spans the whole nameConstraints SEQUENCE including its outer tag, the form that
    // SatisfiesNameConstraints takes.
    EXPECT_EQ(Der(value, value + valueLength), permitExample);
    EXPECT_EQ(ZX509::FindNameConstraints(lower.data(), int32_t(lower.size()), &value, &valueLength,
                                         &critical),
              0);
}
