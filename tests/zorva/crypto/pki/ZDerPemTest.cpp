// DER headers, PEM decoding and DER list splitting.
#include "ZDer.h"
#include "ZPem.h"
#include "ZTestSupport.h"
#include "ZX509.h"

#include <gtest/gtest.h>

// ReadHeader returns the number of tag and length bytes, so 0403aabbcc gives 2 with a content
// length of 3. Only the shortest length form is accepted, and the content must fit in the input.
TEST(ZDer, HeaderTable) {
    struct {
        const char* hex;
        int32_t header; // -1 refused
        int32_t length;
    } table[] = {
        {"3000", 2, 0},          {"0403aabbcc", 2, 3},
        {"0404aabbcc", -1, 0},   // content past the end
        {"3080", -1, 0},         // indefinite
        {"048105", -1, 0},       // long form below 128
        {"04820080", -1, 0},     // leading zero length byte
        {"048480000000", -1, 0}, // 2^31
        {"0485", -1, 0},         // five length bytes
        {"1f00", -1, 0},         // high tag number
        {"04", -1, 0},           // too short
    };
    for (const auto& t : table) {
        std::vector<uint8_t> d = ztest::FromHex(t.hex);
        uint8_t tag;
        int32_t length;
        EXPECT_EQ(ZDer::ReadHeader(d.data(), int32_t(d.size()), &tag, &length), t.header) << t.hex;
        // The length is compared only after success; the refused rows carry 0 as a filler.
        if (t.header > 0) {
            EXPECT_EQ(length, t.length) << t.hex;
        }
    }
    // 128 is the smallest length that needs the long form: tag, 0x81, 0x80, then 128 content
    // bytes.
    std::vector<uint8_t> longForm(3 + 128, 0);
    longForm[0] = 0x04;
    longForm[1] = 0x81;
    longForm[2] = 0x80;
    uint8_t tag;
    int32_t length;
    EXPECT_EQ(ZDer::ReadHeader(longForm.data(), int32_t(longForm.size()), &tag, &length), 3);
    EXPECT_EQ(length, 128);
    // With one byte less available the same header is refused, because its content would run past
    // the end.
    EXPECT_EQ(ZDer::ReadHeader(longForm.data(), int32_t(longForm.size()) - 1, &tag, &length), -1);
}

TEST(ZDer, UnsignedIntegerAndOid) {
    uint8_t out[4];
    int32_t n = 0;
    // The leading 00 only keeps the number positive and is dropped, leaving ff01. The return value
    // 5 still counts the whole element, header included.
    std::vector<uint8_t> i1 = ztest::FromHex("020300ff01");
    EXPECT_EQ(ZDer::ReadUnsignedInteger(i1.data(), 5, out, 4, &n), 5);
    EXPECT_EQ(ztest::ToHex(out, size_t(n)), "ff01");
    // A lone zero byte is the number zero, not a sign byte to strip, so one byte must remain.
    std::vector<uint8_t> zero = ztest::FromHex("020100");
    EXPECT_EQ(ZDer::ReadUnsignedInteger(zero.data(), 3, out, 4, &n), 3);
    EXPECT_EQ(n, 1);
    std::vector<uint8_t> empty = ztest::FromHex("0200");
    EXPECT_EQ(ZDer::ReadUnsignedInteger(empty.data(), 2, out, 4, &n), -1);
    // Five significant bytes do not fit the four-byte output, so the call is refused rather than
    // cut short.
    std::vector<uint8_t> big = ztest::FromHex("02050102030405");
    EXPECT_EQ(ZDer::ReadUnsignedInteger(big.data(), 7, out, 4, &n), -1);

    std::vector<uint8_t> oid = ztest::FromHex("06032b6570");
    const uint8_t ed[] = {0x2B, 0x65, 0x70};
    int32_t consumed = 0;
    EXPECT_TRUE(ZDer::IsOid(oid.data(), 5, ed, 3, &consumed));
    EXPECT_EQ(consumed, 5);
    // Matching the first two bytes is not enough; the lengths must agree too. The consumed output
    // may be left out.
    EXPECT_FALSE(ZDer::IsOid(oid.data(), 5, ed, 2));
    EXPECT_FALSE(ZDer::IsOid(oid.data(), 1, ed, 3));
}

namespace {

// Decodes into a 64-byte buffer prefilled with 0xEE and trims it to the decoded size. On refusal
// the buffer keeps its 64 bytes, so a row expecting output cannot pass by accident.
int32_t Decode(const std::string& text, const char* label, std::vector<uint8_t>* out) {
    out->assign(64, 0xEE);
    int32_t n = ZPem::Decode(text.data(), int32_t(text.size()), label, out->data(), 64);
    if (n >= 0) out->resize(size_t(n));
    return n;
}

} // namespace

// A null label accepts any well-formed label, of up to 64 characters and without a hyphen inside.
// Bits that padding discards must be zero: in QQ== the second character is 010000 and its low four
// bits vanish, while R is 010001 and would lose a set bit.
TEST(ZPem, DecodeTable) {
    struct {
        std::string text;
        const char* label;
        const char* hex; // null: refused
    } table[] = {
        {"-----BEGIN X-----\nQQ==\n-----END X-----\n", "X", "41"},
        {"-----BEGIN X-----\nQR==\n-----END X-----\n", "X", nullptr}, // dropped bit set
        {"junk-----BEGIN X-----\r\n QUJD \t\r\n-----END X-----", nullptr, "414243"},
        {"-----BEGIN X-----\nQUI=\n-----END X-----", "X", "4142"},
        {"-----BEGIN X-----\nQUJ=\n-----END X-----", "X", nullptr},
        {"-----BEGIN X-----\nQQ==QUJD\n-----END X-----", "X", nullptr}, // data after padding
        {"-----BEGIN X-----\nQ=Q=\n-----END X-----", "X", nullptr},
        {"-----BEGIN X-----\nQUJ\n-----END X-----", "X", nullptr},  // incomplete group
        {"-----BEGIN X-----\nQUJD\n-----END Y-----", "X", nullptr}, // label mismatch
        {"-----BEGIN X-----\nQUJD\n-----END X-----", "Y", nullptr}, // unexpected label
        {"-----BEGIN X-----\nQU*D\n-----END X-----", "X", nullptr},
        {"-----BEGIN X-----\nQUJD\n", "X", nullptr}, // no END
        {"-----BEGIN A-B-----\nQUJD\n-----END A-B-----", nullptr, nullptr},
        {"-----BEGIN " + std::string(65, 'L') + "-----\nQUJD\n-----END " + std::string(65, 'L') +
             "-----",
         nullptr, nullptr},
        {"-----BEGIN " + std::string(64, 'L') + "-----\nQUJD\n-----END " + std::string(64, 'L') +
             "-----",
         nullptr, "414243"},
        {"-----BEGIN X-----\n-----END X-----", "X", ""},
    };
    for (const auto& t : table) {
        std::vector<uint8_t> out;
        int32_t n = Decode(t.text, t.label, &out);
        if (!t.hex) {
            EXPECT_EQ(n, -1) << t.text;
        } else {
            EXPECT_EQ(ztest::ToHex(out), t.hex) << t.text;
        }
    }
}

TEST(ZPem, FailureWipesWrittenBytes) {
    // QUJDREVG is ABCDEF, six bytes that are decoded before the END label turns out to be wrong.
    std::string text = "-----BEGIN X-----\nQUJDREVG\n-----END Y-----";
    std::vector<uint8_t> out(16, 0xEE);
    EXPECT_EQ(ZPem::Decode(text.data(), int32_t(text.size()), "X", out.data(), 16), -1);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[size_t(i)], 0) << i;
    // The wipe stops at what was written: the seventh byte keeps its fill value.
    EXPECT_EQ(out[6], 0xEE);
    std::vector<uint8_t> small(2);
    EXPECT_EQ(ZPem::Decode(text.data(), int32_t(text.size()), "X", small.data(), 2), -1);
}

TEST(ZPem, AgreesWithBase64OfOpenssl) {
    // Random bytes encoded by openssl decode back to themselves.
    std::string raw(700, '\0');
    uint32_t x = 12345;
    for (char& c : raw) {
        // A linear congruential generator with a fixed seed, relying on unsigned wraparound. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    int code = -1;
    std::string body = ztest::RunCommand("openssl base64 -e", raw, &code);
    ASSERT_EQ(code, 0);
    // The encoder's output already ends in a newline, so the END marker starts its own line. 700
    // is 3 * 233 + 1, so the last group is padded.
    std::string pem = "-----BEGIN DATA-----\n" + body + "-----END DATA-----\n";
    std::vector<uint8_t> out(1024);
    int32_t n = ZPem::Decode(pem.data(), int32_t(pem.size()), "DATA", out.data(), 1024);
    ASSERT_EQ(n, 700);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 700), raw);
}

TEST(ZX509, SplitDerList) {
    // Builds a SEQUENCE filled with 0x01. Use it for content below 128 or from 256 up: sizes in
    // between would get a leading zero length byte, a form the header table refuses.
    auto elem = [](int32_t content) {
        std::vector<uint8_t> e;
        e.push_back(0x30);
        if (content < 128) {
            e.push_back(uint8_t(content));
        } else {
            e.push_back(0x82);
            e.push_back(uint8_t(content >> 8));
            e.push_back(uint8_t(content));
        }
        e.resize(e.size() + size_t(content), 0x01);
        return e;
    };
    std::vector<uint8_t> list;
    for (int i = 0; i < 16; i++) {
        // Alternating sizes mix both length forms: 5 gives 7 bytes in all, and 300 gives 30 82 01
        // 2c plus content, 304 bytes.
        std::vector<uint8_t> e = elem(i % 2 ? 300 : 5);
        list.insert(list.end(), e.begin(), e.end());
    }
    // One slot more than the 16 accepted certificates, so the refusal of seventeen below comes
    // from the splitter's own limit and not from full arrays.
    const uint8_t* certs[17];
    int32_t lengths[17];
    EXPECT_EQ(ZX509::SplitDerList(list.data(), int32_t(list.size()), certs, lengths, 17), 16);
    EXPECT_EQ(lengths[1], 304);
    // A caller's smaller capacity is a refusal as well, not a shortened list.
    EXPECT_EQ(ZX509::SplitDerList(list.data(), int32_t(list.size()), certs, lengths, 15), -1);
    std::vector<uint8_t> seventeen = list;
    std::vector<uint8_t> e = elem(5);
    seventeen.insert(seventeen.end(), e.begin(), e.end());
    EXPECT_EQ(ZX509::SplitDerList(seventeen.data(), int32_t(seventeen.size()), certs, lengths, 17),
              -1);
    // A stray tag byte after a complete element makes the whole list fail, even though the first
    // element is good.
    std::vector<uint8_t> trailing = elem(5);
    trailing.push_back(0x30);
    EXPECT_EQ(ZX509::SplitDerList(trailing.data(), int32_t(trailing.size()), certs, lengths, 17),
              -1);
    // ReadHeader takes this empty SEQUENCE, but it is refused as a list entry.
    std::vector<uint8_t> zero = ztest::FromHex("3000");
    EXPECT_EQ(ZX509::SplitDerList(zero.data(), 2, certs, lengths, 17), -1);
    std::vector<uint8_t> fourBytes = ztest::FromHex("30840000000501");
    EXPECT_EQ(ZX509::SplitDerList(fourBytes.data(), 7, certs, lengths, 17), -1);
}
