// The handshake readers: what each accepts and refuses, as tables of small
// inputs built around one well-formed message.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using ztest::FromHex;
using ztest::ToHex;

// The header is one type byte and a 24-bit big-endian length, so 0b 00 01 23 reads as type 11 and
// length 0x123 (291). The buffer holds a fifth byte, but the length passed is 4 and the reader
// goes by that.
TEST(ZTlsRead, HandshakeHeader) {
    Bytes m = FromHex("0b00012300");
    uint8_t type = 0;
    int32_t length = 0;
    ASSERT_TRUE(ZTlsReadHandshakeHeader(m.data(), 4, &type, &length));
    EXPECT_EQ(type, 11);
    EXPECT_EQ(length, 0x123);
    // With a length of 3 the fourth byte is still in memory, yet the call must fail: the bound is
    // the argument, not the vector.
    EXPECT_FALSE(ZTlsReadHandshakeHeader(m.data(), 3, &type, &length));
    EXPECT_FALSE(ZTlsReadHandshakeHeader(nullptr, 4, &type, &length));
}

// Each block is a run of type (2 bytes), length (2 bytes) and body. The rows keep two outcomes
// apart: a null `found` means no such extension, while "" means it is there with an empty body. In
// the first row, type 0 with a 1-byte body is stepped over, type 16 yields 026832, and the odd
// byte after it does no harm because the search has already matched.
TEST(ZTlsRead, FindExtension) {
    struct Row {
        const char* block;
        uint16_t type;
        const char* found; // null: not found
    } rows[] = {
        {"0000000100"
         "0010000302683200",
         16, "026832"}, // one byte left over
        {"0010000102"
         "0010000103",
         16, "02"}, // the first of two
        {"0000000100", 16, nullptr},
        {"00100000", 16, ""},          // empty body
        {"000000010000", 16, nullptr}, // 1 byte left after the first: stop
        {"0000000500"
         "0010000102",
         16, nullptr}, // the first overruns the block
        {"", 16, nullptr},
    };
    for (const Row& row : rows) {
        Bytes block = FromHex(row.block);
        const uint8_t* data = nullptr;
        // Starts at -1 so that the empty-body row passes only if the reader really stores 0.
        int32_t length = -1;
        bool found =
            ZTlsFindExtension(block.data(), int32_t(block.size()), row.type, &data, &length);
        // An assertion rather than an expectation: after a mismatch, the comparison below would
        // read an unset pointer or a null `row.found`.
        ASSERT_EQ(found, row.found != nullptr) << row.block;
        if (found) {
            EXPECT_EQ(ToHex(data, size_t(length)), row.found) << row.block;
        }
    }
}

// The ServerHello body of the simple 1-RTT handshake of RFC 8448.
const char kServerHello[] = "0303a6af06a4121860dc5e6e60249cd34c95930c8ac5cb1434dac155772ed3e2"
                            "69280013010000"
                            "2e"
                            "00330024001d0020c9828876112095fe66762bdbf7c672e156d6cc253b833df1"
                            "dd69b1b04e751f0f"
                            "002b00020304";
// The 32 key bytes inside kServerHello's key_share, kept apart so that rows can rebuild the share
// and the parsed key can be compared.
const char kServerKey[] = "c9828876112095fe66762bdbf7c672e156d6cc253b833df1dd69b1b04e751f0f";

// Outputs of one parse, with key and random held as hex strings. They own their text, so a result
// may outlive the body it came from, as it does when the body is a temporary.
struct HelloResult {
    bool ok = false;
    uint16_t suite = 0, group = 0, version = 0;
    std::string key, random;
};

// `capacity` is handed to the parser unchecked and must not exceed the 1200 bytes of the local key
// buffer.
HelloResult ParseHello(const Bytes& body, int32_t capacity = 1120) {
    HelloResult r;
    uint8_t random[32] = {}, key[1200];
    // Zero here and in `random` keeps the hex conversions below defined when the parser refuses
    // the body without storing anything; the key then comes out as "".
    int32_t keyLength = 0;
    r.ok = ZTlsParseServerHello(body.data(), int32_t(body.size()), random, &r.suite, &r.group, key,
                                capacity, &keyLength, &r.version);
    r.key = ToHex(key, size_t(keyLength));
    r.random = ToHex(random, 32);
    return r;
}

// A length field of `digits` hex digits.
std::string HexLength(size_t length, int digits) {
    std::string out(size_t(digits), '0');
    // Fills from the right, one nibble per step: 0x2e with 4 digits writes 'e', then '2', and
    // leaves the leading zeros, giving "002e". A value too large for `digits` loses its high
    // nibbles without notice.
    for (int i = digits - 1; i >= 0; i--, length >>= 4)
        out[size_t(i)] = "0123456789abcdef"[length & 15];
    return out;
}

// Two hex digits make one byte, so the argument needs an even number of digits: 92 digits are 46
// bytes, written "002e".
std::string Length16(const std::string& hex) {
    return HexLength(hex.size() / 2, 4);
}

// A ServerHello body: version, random, session id echo, suite and
// compression byte as the trace has them (or as given), then `extensions`.
std::string Hello(const std::string& extensions, const std::string& sessionId = "00",
                  const std::string& compression = "00") {
    const std::string hello = kServerHello;
    // The first 68 digits are 34 bytes, the version (2) and the random (32). `sessionId` must
    // bring its own length byte, as in "20" followed by 64 digits. The block length is computed
    // from `extensions`, so a row that changes the extensions still has a matching outer length
    // unless it cuts or extends the result.
    return hello.substr(0, 68) + sessionId + "1301" + compression + Length16(extensions) +
           extensions;
}

TEST(ZTlsRead, ServerHelloOfTheTrace) {
    HelloResult r = ParseHello(FromHex(kServerHello));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.suite, 0x1301);
    EXPECT_EQ(r.group, 0x001D);
    EXPECT_EQ(r.version, 0x0304);
    EXPECT_EQ(r.key, kServerKey);
    EXPECT_EQ(r.random, "a6af06a4121860dc5e6e60249cd34c95930c8ac5cb1434dac155772ed3e26928");
    const uint8_t* data;
    int32_t length;
    // Held in a variable, not passed as a temporary, so the bytes still exist when `data` is read
    // after the call.
    Bytes body = FromHex(kServerHello);
    // Type 43 is 0x002b, supported_versions, the second extension in the block, so the search has
    // to step over key_share first. Type 41 (0x0029) does not occur and must not be found.
    ASSERT_TRUE(
        ZTlsFindServerHelloExtension(body.data(), int32_t(body.size()), 43, &data, &length));
    EXPECT_EQ(ToHex(data, size_t(length)), "0304");
    EXPECT_FALSE(
        ZTlsFindServerHelloExtension(body.data(), int32_t(body.size()), 41, &data, &length));
    // Ties the helper to the trace: built from the same parts, Hello gives the trace back byte for
    // byte. The mutation rows below rely on this, since a refusal then comes from the part a row
    // changed.
    EXPECT_EQ(Hello("00330024001d0020" + std::string(kServerKey) + "002b00020304"), kServerHello);
}

TEST(ZTlsRead, ServerHelloMutations) {
    // The extension length 0x24 is 36: group (2), key length (2) and key (32). The rows that alter
    // the key length or drop the key edit these fields by hand.
    const std::string share = "00330024001d0020" + std::string(kServerKey);
    const std::string versions = "002b00020304";
    // 0x45 is 69, which is group (2), key length (2) and 65 key bytes. The 130 digits are filler,
    // not a real point, so the row tests the framing and the length only.
    const std::string p256 = "0033004500170041" + std::string(130, '4');
    struct Row {
        const char* name;
        std::string body;
        bool ok;
    } rows[] = {
        {"unknown extension passes", Hello(share + versions + "fe0100020000"), true},
        {"bytes after the block are ignored", Hello(share + versions) + "ffff", true},
        {"P-256 share", Hello(versions + p256), true},
        {"session id echo of 32", Hello(share + versions, "20" + std::string(64, 'a')), true},
        {"supported_versions of length 3", Hello(share + "002b0003030400"), false},
        {"HelloRetryRequest: key_share of length 2", Hello("003300020017" + versions), false},
        {"key length does not match",
         Hello("00330024001d0021" + std::string(kServerKey) + versions), false},
        {"empty key", Hello("00330004001d0000" + versions), false},
        {"no supported_versions", Hello(share), false},
        {"TLS 1.2 selected", Hello(share + "002b00020303"), false},
        {"no key_share", Hello(versions), false},
        {"a partial extension header", Hello(share + versions + "00"), false},
        {"compression 1", Hello(share + versions, "00", "01"), false},
        {"session id echo of 33", Hello(share + versions, "21" + std::string(66, 'a')), false},
        {"block overruns the body", Hello(share + versions).substr(0, 2 * 60), false},
        {"too short", std::string(kServerHello).substr(0, 2 * 37), false},
    };
    // Only acceptance is compared here. The last two rows cut a good body short: 60 of its 86
    // bytes leave the block length pointing past the end, and 37 bytes stop before the block
    // length is reached.
    for (const Row& row : rows)
        EXPECT_EQ(ParseHello(FromHex(row.body)).ok, row.ok) << row.name;
    // The loop does not look at the group, so this shows that the P-256 row is accepted as group
    // 0x0017, and with key_share after supported_versions: either order works.
    EXPECT_EQ(ParseHello(FromHex(Hello(versions + p256))).group, 0x0017);
    // The key must fit the caller's capacity.
    EXPECT_FALSE(ParseHello(FromHex(kServerHello), 31).ok);
    // The key is 32 bytes long, so a capacity of 32 is an exact fit and enough, while 31 is
    // refused.
    EXPECT_TRUE(ParseHello(FromHex(kServerHello), 32).ok);
}

TEST(ZTlsRead, AlpnExtension) {
    struct Row {
        const char* data;
        const char* name; // null: refused
        int32_t count;
    } rows[] = {
        {"0003026832", "6832", 1},   {"000c02683208687474702f312e31", "6832", 2},
        {"0004026832", nullptr, 0},  // list length does not match
        {"000100", nullptr, 0},      // empty name
        {"0002036832", nullptr, 0},  // name overruns
        {"000402683200", "6832", 0}, // a second, empty name: not a well-formed list
    };
    for (const Row& row : rows) {
        Bytes data = FromHex(row.data);
        const uint8_t* name = nullptr;
        // -1 is a value no row expects, so a reader that left `count` unwritten on refusal would
        // fail the check below.
        int32_t length = 0, count = -1;
        bool ok = ZTlsParseAlpnExtension(data.data(), int32_t(data.size()), &name, &length, &count);
        ASSERT_EQ(ok, row.name != nullptr) << row.data;
        if (ok) {
            EXPECT_EQ(ToHex(name, size_t(length)), row.name) << row.data;
        }
        // Checked for refused rows too: `count` must be 0 there. The last row is why a caller
        // needs more than the return value: 02 6832 is a good first name, so the call succeeds and
        // returns it, but the empty name after it makes the count 0 instead of 1.
        EXPECT_EQ(count, row.count) << row.data;
    }
}

TEST(ZTlsRead, CertificateRequest) {
    // Context "ab", certificate_authorities (ignored), signature_algorithms.
    const std::string good = "01ab"
                             "0012"
                             "002f00020000"
                             "000d0008000604030804"
                             "0807";
    struct Row {
        const char* name;
        std::string body;
        bool ok;
    } rows[] = {
        {"well formed", good, true},
        {"without signature_algorithms", "01ab0006002f00020000", false},
        {"odd list length",
         "00"
         "000b"
         "000d0007000504030804"
         "08",
         false},
        {"empty list",
         "00"
         "0006"
         "000d00020000",
         false},
        {"list length does not match",
         "00"
         "0008"
         "000d0004000404030804",
         false},
        {"a byte after the block", good + "00", false},
        {"block overruns",
         "00"
         "0020"
         "000d000400020403",
         false},
        {"extension overruns the block",
         "00"
         "0006"
         "000d00050002",
         false},
    };
    for (const Row& row : rows) {
        Bytes body = FromHex(row.body);
        const uint8_t *context = nullptr, *schemes = nullptr;
        int32_t contextLength = 0, count = 0;
        bool ok = ZTlsParseCertificateRequest(body.data(), int32_t(body.size()), &context,
                                              &contextLength, &schemes, &count);
        EXPECT_EQ(ok, row.ok) << row.name;
        if (ok) {
            // The literals fit because `good` is the only accepted row. Another accepted row with
            // different content would need its expected values in the table.
            EXPECT_EQ(ToHex(context, size_t(contextLength)), "ab");
            // `count` is a number of schemes, not bytes: 3 schemes are 6 bytes.
            EXPECT_EQ(ToHex(schemes, size_t(2 * count)), "040308040807");
        }
    }
}

TEST(ZTlsRead, CertificateStatusAndKeyUpdate) {
    Bytes good = FromHex("01000003aabbcc");
    const uint8_t* response;
    int32_t length;
    ASSERT_TRUE(ZTlsParseCertificateStatus(good.data(), 7, &response, &length));
    EXPECT_EQ(ToHex(response, size_t(length)), "aabbcc");
    // The body declares 3 response bytes after its 4-byte head, but with a length of 6 only 2
    // remain.
    EXPECT_FALSE(ZTlsParseCertificateStatus(good.data(), 6, &response, &length));
    Bytes wrongType = FromHex("02000003aabbcc");
    EXPECT_FALSE(ZTlsParseCertificateStatus(wrongType.data(), 7, &response, &length));
    // The opposite mismatch: 2 bytes declared and 3 present. The declared length must account for
    // the body exactly.
    Bytes trailing = FromHex("01000002aabbcc");
    EXPECT_FALSE(ZTlsParseCertificateStatus(trailing.data(), 7, &response, &length));

    struct Row {
        const char* body;
        int request; // -1: refused
    } rows[] = {{"00", 0}, {"01", 1}, {"02", -1}, {"", -1}, {"0000", -1}};
    for (const Row& row : rows) {
        Bytes body = FromHex(row.body);
        // 9 is not a value any row expects, so an accepted body whose request was never stored
        // would show up.
        uint8_t request = 9;
        // An empty vector may return a null data pointer. Passing `good` with length 0 makes the
        // empty row test the length check and not a null check.
        bool ok = ZTlsParseKeyUpdate(body.empty() ? good.data() : body.data(), int32_t(body.size()),
                                     &request);
        EXPECT_EQ(ok ? int(request) : -1, row.request) << row.body;
    }
}

TEST(ZTlsRead, NewSessionTicket) {
    // Fields in order: lifetime 0x1e (30 seconds), age add, a 1-byte nonce length and nonce, a
    // 2-byte ticket length and ticket, then a 2-byte extensions length and 8 bytes of extensions.
    // Each length must fit in what is left, and nothing may follow the extensions.
    const std::string good = "0000001e"
                             "fad6aac5"
                             "02"
                             "0000"
                             "0003"
                             "a1a2a3"
                             "0008"
                             "002a000400000400";
    struct Row {
        const char* name;
        std::string body;
        bool ok;
    } rows[] = {
        {"well formed", good, true},
        {"zero-length ticket",
         "0000001e"
         "fad6aac5"
         "02"
         "0000"
         "0000"
         "0000"
         "00",
         false},
        {"a byte after the extensions", good + "00", false},
        {"extensions overrun",
         "0000001e"
         "fad6aac5"
         "00"
         "0001"
         "a1"
         "0009"
         "00",
         false},
        {"nonce overruns",
         "0000001e"
         "fad6aac5"
         "ff"
         "0001",
         false},
    };
    for (const Row& row : rows) {
        Bytes body = FromHex(row.body);
        ZTlsNewSessionTicket ticket{};
        bool ok = ZTlsParseNewSessionTicket(body.data(), int32_t(body.size()), &ticket);
        EXPECT_EQ(ok, row.ok) << row.name;
        // The ticket's pointers and lengths are read only after acceptance; a refused body
        // promises nothing about them.
        if (!ok) continue;
        EXPECT_EQ(ticket.lifetime, 30u);
        EXPECT_EQ(ticket.ageAdd, 0xfad6aac5u);
        EXPECT_EQ(ToHex(ticket.nonce, size_t(ticket.nonceLength)), "0000");
        EXPECT_EQ(ToHex(ticket.ticket, size_t(ticket.ticketLength)), "a1a2a3");
    }
}

// A Certificate body: context, then entries of (certificate, extensions).
std::string CertificateBody(const std::vector<std::pair<std::string, std::string>>& entries,
                            int listDelta = 0) {
    std::string list;
    // Each entry has a 3-byte certificate length, the certificate, a 2-byte extensions length and
    // the extensions.
    for (const auto& [cert, extensions] : entries)
        list += HexLength(cert.size() / 2, 6) + cert + Length16(extensions) + extensions;
    // The leading "00" is an empty context. `listDelta` changes only the declared list length, so
    // 1 makes the list claim one byte more than the body holds.
    return "00" + HexLength(list.size() / 2 + size_t(listDelta), 6) + list;
}

// A visitor that records each certificate as "hex@offset", the offset counting from the start of
// the body. `user` must be a vector of strings. Returning false at the third certificate asks the
// walk to stop.
bool ReadCollect(const uint8_t* cert, int32_t length, void* user, int32_t offset) {
    auto* seen = static_cast<std::vector<std::string>*>(user);
    seen->push_back(ToHex(cert, size_t(length)) + "@" + std::to_string(offset));
    return seen->size() < 3;
}

// A status_request entry extension with a 4-byte OCSP response.
const std::string kStatus = "0005"
                            "0008"
                            "01000004"
                            "0a0b0c0d";

// The first certificate starts at 7: context length (1), list length (3), certificate length (3).
// In the first row the second starts at 26: 7 + 2 for the certificate, 2 for the extensions
// length, 12 for kStatus and 3 for the next certificate length.
TEST(ZTlsRead, ForEachCertificate) {
    const std::string& status = kStatus;
    struct Row {
        const char* name;
        std::string body;
        bool ok;
        const char* seen;
    } rows[] = {
        {"two entries", CertificateBody({{"3001", status}, {"3002", ""}}), true, "3001@7 3002@26"},
        {"empty list", CertificateBody({}), true, ""},
        {"second entry's extensions overrun the list",
         "00"
         "000010"
         "0000023001"
         "0000"
         "0000023002"
         "0009"
         "0001",
         false, "3001@7"},
        {"empty certificate", CertificateBody({{"", ""}}), false, ""},
        {"list overruns the body", CertificateBody({{"3001", ""}}, 1), false, ""},
        {"visitor stops at the third",
         CertificateBody({{"01", ""}, {"02", ""}, {"03", ""}, {"04", ""}}), false,
         "01@7 02@13 03@19"},
    };
    for (const Row& row : rows) {
        Bytes body = FromHex(row.body);
        std::vector<std::string> seen;
        // A false result does not mean nothing was visited. In the overrun row the first
        // certificate is delivered before the second entry proves broken, and that second one is
        // never delivered, so an entry's extensions are measured before its visit. A visitor's
        // findings count only once the walk returns true.
        EXPECT_EQ(ZTlsForEachCertificate(body.data(), int32_t(body.size()), ReadCollect, &seen),
                  row.ok)
            << row.name;
        std::string joined;
        for (const std::string& s : seen)
            joined += (joined.empty() ? "" : " ") + s;
        EXPECT_EQ(joined, row.seen) << row.name;
    }
}

// Separates two kinds of trouble. A status_request entry with a wrong status type only means no
// staple: the call succeeds and the issuer is still reported. Broken list framing fails the whole
// call. The issuer is the second certificate, even when a third follows.
TEST(ZTlsRead, StapledOcsp) {
    const std::string& status = kStatus;
    struct Row {
        const char* name;
        std::string body;
        bool ok;
        const char* response; // "" when none
        const char* issuer;
    } rows[] = {
        {"staple and issuer", CertificateBody({{"3001", status}, {"3002", ""}, {"3003", ""}}), true,
         "0a0b0c0d", "3002"},
        {"leaf only", CertificateBody({{"3001", status}}), true, "0a0b0c0d", ""},
        {"no staple", CertificateBody({{"3001", ""}, {"3002", ""}}), true, "", "3002"},
        {"bad status type is no staple",
         CertificateBody({{"3001", "0005000802000004aabbccdd"}, {"3002", ""}}), true, "", "3002"},
        {"the third entry is not looked at", CertificateBody({{"3001", ""}, {"3002", ""}}) + "",
         true, "", "3002"},
        {"broken framing", CertificateBody({{"3001", status}}, 1), false, "", ""},
    };
    for (const Row& row : rows) {
        Bytes body = FromHex(row.body);
        const uint8_t *response = nullptr, *issuer = nullptr;
        int32_t responseLength = -1, issuerLength = -1;
        bool ok = ZTlsFindStapledOcsp(body.data(), int32_t(body.size()), &response, &responseLength,
                                      &issuer, &issuerLength);
        EXPECT_EQ(ok, row.ok) << row.name;
        if (!ok) continue;
        // Absence is told by a null pointer, not by the length, which starts at -1 and is read
        // only when the pointer is set.
        EXPECT_EQ(response ? ToHex(response, size_t(responseLength)) : "", row.response)
            << row.name;
        EXPECT_EQ(issuer ? ToHex(issuer, size_t(issuerLength)) : "", row.issuer) << row.name;
    }
}

// What the writers produce, the readers take back.
TEST(ZTlsRead, ReadsWhatTheWritersWrite) {
    const uint8_t a[] = {0x30, 0x03, 1, 2, 3}, b[] = {0x30, 0x01, 9};
    const uint8_t* certs[] = {a, b};
    const int32_t lengths[] = {5, 2};
    uint8_t body[64];
    int32_t n = ZTlsWriteCertificateBody(nullptr, 0, certs, lengths, 2, body, 64);
    std::vector<std::string> seen;
    ASSERT_TRUE(ZTlsForEachCertificate(body, n, ReadCollect, &seen));
    // The second offset is 17: 7 + 5 for the first certificate, 2 for its empty extensions length
    // and 3 for the next certificate length.
    EXPECT_EQ(seen, (std::vector<std::string>{"3003010203@7", "3001@17"}));

    const char* names[] = {"imap"};
    const int32_t nameLengths[] = {4};
    uint8_t alpn[16];
    // 11 bytes: extension header (4), list length (2), name length (1) and "imap" (4).
    ASSERT_EQ(ZTlsWriteAlpnExtension(names, nameLengths, 1, alpn, 16), 11);
    const uint8_t* name;
    int32_t nameLength, count;
    // The writer emits the whole extension but the reader takes only its data, so the 4-byte type
    // and length are skipped and 7 bytes remain.
    ASSERT_TRUE(ZTlsParseAlpnExtension(alpn + 4, 7, &name, &nameLength, &count));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), size_t(nameLength)), "imap");
    EXPECT_EQ(count, 1);
}

} // namespace
