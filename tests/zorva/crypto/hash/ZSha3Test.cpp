/*
 * Checks the Keccak sponge, the SHA-3 and SHAKE modes and the streaming state against CAVP vectors
 * and a few fixed digests. The vector tests go through Hash, which runs each message once in a
 * single call and once as a stream in uneven pieces, so a fault at a block edge shows as a
 * difference between the two. A stream must be initialised, absorbed, squeezed and finished in
 * that order, and PhaseRules fixes what happens when a caller departs from it.
 */
#include "ZSha3.h"
#include "ZKeccak.h"
#include "ZRspFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ztest::RspRecord;

// Describes one function twice: mode is for the streaming state, rate and domain are for the
// one-shot sponge. They must agree, or Hash reports a difference.
struct Sha3Kind {
    const char* name; // file name stem
    int32_t mode;
    int32_t rate;
    uint8_t domain;
};

// A rate is 200 bytes minus twice the digest size for SHA-3, e.g. 200 - 2 * 64 = 72. The last two
// entries are picked by index further down, so their positions matter.
constexpr Sha3Kind kSha3Kinds[] = {
    {"SHA3_224", ZKeccak::kSha3_224, 144, 0x06}, {"SHA3_256", ZKeccak::kSha3_256, 136, 0x06},
    {"SHA3_384", ZKeccak::kSha3_384, 104, 0x06}, {"SHA3_512", ZKeccak::kSha3_512, 72, 0x06},
    {"SHAKE128", ZKeccak::kShake128, 168, 0x1f}, {"SHAKE256", ZKeccak::kShake256, 136, 0x1f},
};

void PrintTo(const Sha3Kind& k, std::ostream* os) {
    *os << k.name;
}

std::string Sha3VectorPath(const Sha3Kind& k, const std::string& suffix) {
    // The fourth letter decides: SHA3_256 has a 3 there and SHAKE128 a K.
    std::string dir = k.name[1] == 'H' && k.name[2] == 'A' && k.name[3] == 'K' ? "SHAKE" : "SHA3";
    return ztest::CryptoVectorsDir() + "/hashes/" + dir + "/" + k.name + suffix + ".rsp";
}

// One-shot sponge, plus a stream fed and drained in uneven pieces.
std::vector<uint8_t> Hash(const Sha3Kind& k, const std::vector<uint8_t>& msg, size_t outLen) {
    std::vector<uint8_t> oneShot(outLen), streamed(outLen);
    ZKeccak::Sponge(k.rate, k.domain, msg.data(), msg.size(), oneShot.data(), outLen);
    ZKeccak st;
    ZKeccak::Init(&st, k.mode);
    // Pieces grow 1, 4, 13, 40 and so on. The last is clamped to what is left, so 10 bytes go in
    // as 1, 4 and 5 and at lands exactly on the end.
    for (size_t at = 0, piece = 1; at < msg.size(); at += piece, piece = piece * 3 + 1) {
        if (piece > msg.size() - at) piece = msg.size() - at;
        ZKeccak::AbsorbBytes(&st, msg.data() + at, piece);
    }
    // Splits the output across two calls: for 32 bytes, 10 are squeezed and Final must carry on
    // with the other 22 instead of starting again. A length below 3 makes the first squeeze empty.
    size_t head = outLen / 3;
    ZKeccak::SqueezeBytes(&st, streamed.data(), head);
    ZKeccak::Final(&st, streamed.data() + head, static_cast<int32_t>(outLen - head));
    EXPECT_EQ(oneShot, streamed) << "stream differs from one-shot, length " << msg.size();
    return oneShot;
}

// Reads the size that Init stores for the mode. It is 0 for the SHAKE modes, which have no fixed
// length; the Monte Carlo test relies on that.
size_t DigestBytes(const Sha3Kind& k) {
    ZKeccak st;
    ZKeccak::Init(&st, k.mode);
    return static_cast<size_t>(st.digestLength);
}

// Short and long messages: one test per file, every record of it.
class Sha3Messages : public ::testing::TestWithParam<std::tuple<Sha3Kind, const char*>> {};

TEST_P(Sha3Messages, MatchesCavp) {
    const Sha3Kind& k = std::get<0>(GetParam());
    std::vector<RspRecord> records = ztest::LoadRsp(Sha3VectorPath(k, std::get<1>(GetParam())));
    ASSERT_GT(records.size(), 10u);
    for (const RspRecord& r : records) {
        std::vector<uint8_t> msg = r.Hex("Msg");
        // Len is in bits, and a record with Len = 0 still lists one byte of Msg that has to go.
        msg.resize(static_cast<size_t>(r.Int("Len") / 8));
        // SHA-3 files call the result MD, SHAKE files Output. Its size also sets how many bytes to
        // request.
        std::vector<uint8_t> want = r.Hex(r.Has("MD") ? "MD" : "Output");
        if (r.Has("Outputlen")) {
            ASSERT_EQ(want.size() * 8, static_cast<size_t>(r.Int("Outputlen")));
        }
        ASSERT_EQ(ztest::ToHex(Hash(k, msg, want.size())), ztest::ToHex(want)) << msg.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Sha3Messages,
                         ::testing::Combine(::testing::ValuesIn(kSha3Kinds),
                                            ::testing::Values("ShortMsg", "LongMsg")),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + std::get<1>(p.param);
                         });

// SHAKE with the output length varying per record.
class ShakeVariableOut : public ::testing::TestWithParam<Sha3Kind> {};

TEST_P(ShakeVariableOut, MatchesCavp) {
    const Sha3Kind& k = GetParam();
    std::vector<RspRecord> records = ztest::LoadRsp(Sha3VectorPath(k, "VariableOut"));
    ASSERT_GT(records.size(), 10u);
    for (const RspRecord& r : records) {
        std::vector<uint8_t> want = r.Hex("Output");
        ASSERT_EQ(want.size() * 8, static_cast<size_t>(r.Int("Outputlen")));
        // Msg is hashed whole here, without the cut to Len that the message files need.
        ASSERT_EQ(ztest::ToHex(Hash(k, r.Hex("Msg"), want.size())), ztest::ToHex(want));
    }
}

// Entries 4 and 5 are the SHAKE kinds; reordering the table would break this choice.
INSTANTIATE_TEST_SUITE_P(Files, ShakeVariableOut, ::testing::Values(kSha3Kinds[4], kSha3Kinds[5]),
                         [](const auto& p) { return std::string(p.param.name); });

// Monte Carlo chains: a thousand hashes of the previous output per record.
class Sha3Monte : public ::testing::TestWithParam<Sha3Kind> {};

TEST_P(Sha3Monte, MatchesCavp) {
    const Sha3Kind& k = GetParam();
    std::vector<RspRecord> records = ztest::LoadRsp(Sha3VectorPath(k, "Monte"));
    ASSERT_GT(records.size(), 10u);
    bool shake = DigestBytes(k) == 0;
    // Record 0 only starts the chain, under a different field name for each family.
    std::vector<uint8_t> md = records[0].Hex(shake ? "Msg" : "Seed");
    size_t minOut = 0, maxOut = 0, outLen = md.size();
    if (shake) {
        // The bounds stand in the file's section header, in bits. at() throws if a header is
        // missing, so a wrong file cannot pass unnoticed.
        minOut =
            static_cast<size_t>(std::stol(records[0].section.at("Minimum Output Length (bits)"))) /
            8;
        maxOut =
            static_cast<size_t>(std::stol(records[0].section.at("Maximum Output Length (bits)"))) /
            8;
        // The first SHAKE output has the maximum length; later lengths are derived from the output
        // before them.
        outLen = maxOut;
    }
    for (size_t j = 1; j < records.size(); ++j) {
        for (int i = 0; i < 1000; ++i) {
            if (!shake) {
                md = Hash(k, md, md.size());
                continue;
            }
            // The next message is the first 16 bytes of the previous output, filled up with zeros
            // if that was shorter.
            std::vector<uint8_t> msg(md.begin(), md.begin() + std::min<size_t>(16, md.size()));
            msg.resize(16);
            md = Hash(k, msg, outLen);
            // The last two bytes, read big-endian, choose the next length within both bounds. With
            // bounds of 16 and 140 bytes, 01 02 gives 258 % 125 = 8 and so 24 bytes. The choice
            // also carries over into the next record, so outLen must not be reset there.
            size_t rightmost = (size_t{md[md.size() - 2]} << 8) | md[md.size() - 1];
            outLen = minOut + rightmost % (maxOut - minOut + 1);
        }
        ASSERT_EQ(ztest::ToHex(md), ztest::ToHex(records[j].Hex(shake ? "Output" : "MD"))) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Sha3Monte, ::testing::ValuesIn(kSha3Kinds),
                         [](const auto& p) { return std::string(p.param.name); });

// Nothing is absorbed, so both constants are digests of the empty message. They differ from
// SHA3-256 and SHA3-512 because original Keccak pads with another domain byte. Init makes the same
// state usable again after Final.
TEST(ZKeccak, PreStandardKeccakDomain) {
    uint8_t out[64];
    ZKeccak st;
    ZKeccak::Init(&st, ZKeccak::kKeccak256);
    ZKeccak::Final(&st, out, 32);
    EXPECT_EQ(ztest::ToHex(out, 32),
              "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    ZKeccak::Init(&st, ZKeccak::kKeccak512);
    ZKeccak::Final(&st, out, 64);
    EXPECT_EQ(ztest::ToHex(out, 64),
              "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304"
              "c00fa9caf9d87976ba469bcbe06713b435f091ef2769fb160cdab33d3670680e");
}

TEST(ZKeccak, PhaseRules) {
    uint8_t msg[200];
    for (int i = 0; i < 200; ++i)
        msg[i] = static_cast<uint8_t>(i);
    uint8_t a[336], b[336];

    // A squeeze split in pieces is one continuous stream; absorbing then is ignored.
    ZKeccak st;
    ZKeccak::Init(&st, ZKeccak::kShake128);
    ZKeccak::Absorb(&st, msg, 200);
    // 1 + 167 bytes use up the first 168-byte block exactly, so the next squeeze has to permute
    // first. The late Absorb sits on that edge, where it would do visible damage if it were not
    // ignored.
    ZKeccak::Squeeze(&st, b, 1);
    ZKeccak::Squeeze(&st, b + 1, 167);
    ZKeccak::Absorb(&st, msg, 10);
    ZKeccak::Squeeze(&st, b + 168, 168);
    ZKeccak::Sponge(168, 0x1f, msg, 200, a, 336);
    EXPECT_EQ(0, memcmp(a, b, 336));
    ZKeccak::Wipe(&st);
    memset(b, 0x55, sizeof b);
    ZKeccak::Squeeze(&st, b, 16);
    EXPECT_EQ(ztest::ToHex(b, 16), std::string(32, '0'));

    // A fixed-output Final writes the digest and zeroes the rest; then the state is closed.
    ZKeccak::Init(&st, ZKeccak::kSha3_256);
    ZKeccak::Absorb(&st, msg, 135); // domain byte and 0x80 share the last byte
    memset(b, 0x55, sizeof b);
    // 40 bytes are requested from a 32-byte digest, leaving 8 to be zeroed.
    ZKeccak::Final(&st, b, 40);
    ZSha3::Sha256(msg, 135, a);
    EXPECT_EQ(0, memcmp(a, b, 32));
    EXPECT_EQ(ztest::ToHex(b + 32, 8), std::string(16, '0'));
    // b still holds the digest from the first Final, so the zeros must come from this second call.
    ZKeccak::Final(&st, b, 32);
    EXPECT_EQ(ztest::ToHex(b, 32), std::string(64, '0'));

    // An unknown mode absorbs nothing and finishes with zeros.
    ZKeccak::Init(&st, 8);
    ZKeccak::Absorb(&st, msg, 10);
    memset(b, 0x55, sizeof b);
    ZKeccak::Final(&st, b, 32);
    EXPECT_EQ(ztest::ToHex(b, 32), std::string(64, '0'));
}

TEST(ZSha3, OneShotArgumentRules) {
    uint8_t out[64], want[64];
    // The one-shot sponge over an empty message is the reference for the null pointer case.
    ZKeccak::Sponge(136, 0x06, "", 0, want, 32);
    ZSha3::Sha256(nullptr, 0, out); // the empty message
    EXPECT_EQ(0, memcmp(out, want, 32));
    ZSha3::Sha256(nullptr, 5, out);
    EXPECT_EQ(ztest::ToHex(out, 32), std::string(64, '0'));
    memset(out, 0x55, 64);
    ZSha3::Sha512(want, -1, out);
    EXPECT_EQ(ztest::ToHex(out, 64), std::string(128, '0'));
    memset(out, 0x55, 64);
    // An output length of 0 writes nothing, so the fill survives and also serves the next check,
    // where a null message must zero all 64 bytes.
    ZSha3::Shake256(want, 4, out, 0);
    EXPECT_EQ(out[0], 0x55);
    ZSha3::Shake256(nullptr, 4, out, 64);
    EXPECT_EQ(ztest::ToHex(out, 64), std::string(128, '0'));
}

} // namespace
