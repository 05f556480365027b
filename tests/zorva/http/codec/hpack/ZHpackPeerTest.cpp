// Differential runs against python3-hpack and libnghttp2: each encodes
// header-list sequences (Huffman on and off, table-size changes) that we
// decode, and decodes what we encode.
#include "HpackTestUtil.h"

#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>
#include <nlohmann/json.hpp>
#include <random>

namespace {

using namespace hpacktest;
using nlohmann::json;

// Checks the HPACK codec against two peers in both directions, using header lists made by Sequence
// from a fixed seed. In the decoding tests the peer encodes the list and ExpectDecodes compares
// what ZHpackDecodeBlock gives. In the encoding tests EncodeOurs produces the blocks and the
// peer's output is compared with the original fields. The dynamic table carries over from one
// block to the next, so each test keeps one encoder and one decoder for the whole sequence and
// handles the blocks strictly in order.
struct Block {
    int tableSize; // -1: unchanged; else the encoder's new maximum first
    // Only the python3-hpack encoder is given this value; the nghttp2 deflater and EncodeOurs do
    // not read it.
    bool huffman;
    Fields fields;
    // Runs parallel to fields: entry i marks field i, and both must have the same length because
    // the converters index them together.
    std::vector<bool> sensitive;
};

// Request- and response-like lists: repeated fields (indexing), static names
// with new values, long values (eviction), octets from 0x80 and sensitive
// fields.
std::vector<Block> Sequence(uint32_t seed, int blocks) {
    static const char* kNames[] = {"accept",       "accept-encoding", "user-agent",    "cookie",
                                   "x-request-id", "content-type",    "cache-control", "date",
                                   "x-custom",     "authorization",   "etag",          "x-long"};
    static const char* kValues[] = {"*/*", "gzip, deflate", "text/html", "no-cache", "1", ""};
    // mt19937 gives the same numbers for a seed on every platform, so a failing block number can
    // be reproduced. Adding or removing a draw changes everything generated after it.
    std::mt19937 rng(seed);
    std::vector<Block> out;
    for (int b = 0; b < blocks; b++) {
        Block blk;
        static const int kSizes[] = {0, 256, 1000, 4096, 64};
        // About one block in six changes the size, and the new size then holds for later blocks
        // too. An entry costs name + value + 32 octets, so 64 leaves room for 32 octets of text
        // and 0 stores nothing. No size exceeds 4096, the HPACK default.
        blk.tableSize = rng() % 6 == 0 ? kSizes[rng() % 5] : -1;
        blk.huffman = rng() % 2;
        bool response = rng() % 2;
        if (response) {
            blk.fields.push_back({":status", std::to_string(100 + rng() % 500)});
        } else {
            blk.fields.push_back({":method", rng() % 3 ? "GET" : "POST"});
            blk.fields.push_back({":scheme", "https"});
            // Four hosts and eight paths repeat often within 300 blocks, so later blocks can refer
            // to entries that earlier ones added.
            blk.fields.push_back({":authority", "h" + std::to_string(rng() % 4) + ".example"});
            blk.fields.push_back({":path", "/p/" + std::to_string(rng() % 8)});
        }
        int n = int(rng() % 8);
        for (int i = 0; i < n; i++) {
            std::string name = kNames[rng() % 12];
            std::string value = rng() % 2 ? kValues[rng() % 6] : std::to_string(rng() % 50);
            // Gives 200 to 2199 octets. With a table of 1000, a value of 2000 makes an entry of 6
            // + 2000 + 32 = 2038, which is too large to store and empties the table instead.
            if (name == "x-long") value = std::string(200 + rng() % 2000, char('a' + rng() % 26));
            // The last octet, 0xff, never occurs in UTF-8, so these values only survive handling
            // as raw bytes.
            if (rng() % 7 == 0) value += "\xc3\xa9\xff";
            blk.fields.push_back({name, value});
        }
        // Runs after the list is complete so that every field gets a flag, pseudo-header fields
        // included.
        for (size_t i = 0; i < blk.fields.size(); i++)
            blk.sensitive.push_back(rng() % 10 == 0);
        out.push_back(blk);
    }
    return out;
}

// Decodes a block and compares it with the list; the never-indexed flag is
// checked only when asked (see the callers).
void ExpectDecodes(ZHpackTable* t, const std::vector<uint8_t>& block, const Block& expected,
                   bool checkFlags) {
    // A list has at most 4 + 7 = 11 fields, so 64 slots are ample.
    std::vector<ZHttp2Header> h(64);
    uint32_t count = 0;
    // A failed ASSERT leaves only this helper; the caller's loop still goes on to the next block
    // with the same table.
    ASSERT_TRUE(ZHpackDecodeBlock(t, block.data(), uint32_t(block.size()), h.data(), 64, &count));
    ASSERT_EQ(count, expected.fields.size());
    for (uint32_t k = 0; k < count; k++) {
        EXPECT_EQ(Str(h[k].name), expected.fields[k].first);
        EXPECT_EQ(Str(h[k].value), expected.fields[k].second);
        if (checkFlags) { // peers may send fields of their own choice never-indexed
            // Tests one direction only: a sensitive field must arrive flagged, while a flagged
            // field that was not sensitive passes.
            EXPECT_TRUE(h[k].flag || !expected.sensitive[k]);
        }
    }
}

// Hex carries names and values through JSON, whose strings must be valid UTF-8; dump() would throw
// on the 0xff octet.
std::string HexOf(const std::string& s) {
    return ztest::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string FromHexString(const std::string& hex) {
    std::vector<uint8_t> b = ztest::FromHex(hex);
    return std::string(b.begin(), b.end());
}

json ToJson(const std::vector<Block>& seq) {
    json j = json::array();
    for (const Block& b : seq) {
        json fields = json::array();
        for (size_t i = 0; i < b.fields.size(); i++)
            fields.push_back(
                {HexOf(b.fields[i].first), HexOf(b.fields[i].second), bool(b.sensitive[i])});
        // A braced list of pairs that start with a string becomes a JSON object, which the script
        // reads by key, whereas the three-element field lists above become arrays.
        j.push_back({{"size", b.tableSize}, {"huffman", b.huffman}, {"fields", fields}});
    }
    return j;
}

std::string RunPythonJson(const char* script, const json& input) {
    int code = 0;
    std::string out = ztest::RunPython(script, input.dump(), &code);
    // EXPECT is used because ASSERT needs a function returning void. The script's output is
    // printed with the failure, and the callers parse the returned text.
    EXPECT_EQ(code, 0) << out;
    return out;
}

TEST(ZHpackPeer, DecodesPythonHpackBlocks) {
    std::vector<Block> seq = Sequence(1, 300);
    // The whole sequence goes to a single Python run, so that one Encoder keeps its table across
    // blocks.
    json blocks = json::parse(RunPythonJson(R"(
import sys, json, hpack
enc = hpack.Encoder()
out = []
for b in json.load(sys.stdin):
    if b['size'] >= 0:
        enc.header_table_size = b['size']
    hs = [hpack.NeverIndexedHeaderTuple(bytes.fromhex(n), bytes.fromhex(v)) if s
          else (bytes.fromhex(n), bytes.fromhex(v)) for n, v, s in b['fields']]
    out.append(enc.encode(hs, huffman=b['huffman']).hex())
print(json.dumps(out))
)",
                                            ToJson(seq)));
    // Must hold before the loop, which indexes blocks by position in seq.
    ASSERT_EQ(blocks.size(), seq.size());
    // python3-hpack sends a sensitive field that a table holds exactly as an
    // indexed field, so the flag is not checked here.
    ZHpackTable t;
    for (size_t i = 0; i < seq.size(); i++) {
        SCOPED_TRACE("block " + std::to_string(i));
        ExpectDecodes(&t, ztest::FromHex(blocks[i].get<std::string>()), seq[i], false);
    }
}

// Our blocks for a sequence, with the peer's table-size changes applied as
// the session applies SETTINGS.
std::vector<std::vector<uint8_t>> EncodeOurs(const std::vector<Block>& seq) {
    ZHpackTable t;
    std::vector<std::vector<uint8_t>> out;
    for (const Block& b : seq) {
        // The size is set before the block is encoded, the same order in which the peer encoders
        // are driven.
        if (b.tableSize >= 0) ZHpackTable::SetEncoderMaxSize(&t, uint32_t(b.tableSize));
        std::vector<ZHttp2Header> h = ToHeaders(b.fields);
        for (size_t i = 0; i < h.size(); i++)
            h[i].flag = b.sensitive[i];
        ZBytes block;
        EXPECT_TRUE(ZHpackEncodeBlock(&t, h.data(), uint32_t(h.size()), &block));
        out.emplace_back(block.Data(), block.Data() + block.Size());
    }
    return out;
}

TEST(ZHpackPeer, PythonHpackDecodesOurBlocks) {
    std::vector<Block> seq = Sequence(2, 300);
    std::vector<std::vector<uint8_t>> ours = EncodeOurs(seq);
    json input = json::array();
    for (const auto& b : ours)
        input.push_back(ztest::ToHex(b));
    // raw=True makes the decoder return bytes; decoding to text would fail on 0xff. The script
    // receives only blocks, so it learns of table-size changes from the blocks themselves.
    json decoded = json::parse(RunPythonJson(R"(
import sys, json, hpack
dec = hpack.Decoder()
out = []
for b in json.load(sys.stdin):
    out.append([[n.hex(), v.hex()] for n, v in dec.decode(bytes.fromhex(b), raw=True)])
print(json.dumps(out))
)",
                                             input));
    ASSERT_EQ(decoded.size(), seq.size());
    for (size_t i = 0; i < seq.size(); i++) {
        Fields got;
        for (const json& f : decoded[i])
            got.push_back({FromHexString(f[0]), FromHexString(f[1])});
        EXPECT_EQ(got, seq[i].fields) << "block " << i;
    }
}

// The entries point into the strings of b, so b must outlive the result. The casts are there
// because nghttp2_nv has non-const pointers.
std::vector<nghttp2_nv> ToNv(const Block& b) {
    std::vector<nghttp2_nv> nv;
    for (size_t i = 0; i < b.fields.size(); i++) {
        const auto& f = b.fields[i];
        nv.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(f.first.data())),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(f.second.data())),
                      f.first.size(), f.second.size(),
                      uint8_t(b.sensitive[i] ? NGHTTP2_NV_FLAG_NO_INDEX : NGHTTP2_NV_FLAG_NONE)});
    }
    return nv;
}

TEST(ZHpackPeer, DecodesNghttp2Blocks) {
    std::vector<Block> seq = Sequence(3, 300);
    nghttp2_hd_deflater* deflater = nullptr;
    ASSERT_EQ(nghttp2_hd_deflate_new(&deflater, 4096), 0);
    ZHpackTable t;
    for (size_t i = 0; i < seq.size(); i++) {
        if (seq[i].tableSize >= 0)
            nghttp2_hd_deflate_change_table_size(deflater, size_t(seq[i].tableSize));
        std::vector<nghttp2_nv> nv = ToNv(seq[i]);
        // The bound is an upper limit for this list, so the buffer suffices; it is cut to the
        // returned length before decoding.
        std::vector<uint8_t> block(nghttp2_hd_deflate_bound(deflater, nv.data(), nv.size()));
        ssize_t n =
            nghttp2_hd_deflate_hd(deflater, block.data(), block.size(), nv.data(), nv.size());
        ASSERT_GE(n, 0);
        block.resize(size_t(n));
        SCOPED_TRACE("block " + std::to_string(i));
        ExpectDecodes(&t, block, seq[i], true);
    }
    nghttp2_hd_deflate_del(deflater);
}

TEST(ZHpackPeer, Nghttp2DecodesOurBlocks) {
    std::vector<Block> seq = Sequence(4, 300);
    std::vector<std::vector<uint8_t>> ours = EncodeOurs(seq);
    nghttp2_hd_inflater* inflater = nullptr;
    ASSERT_EQ(nghttp2_hd_inflate_new(&inflater), 0);
    for (size_t i = 0; i < seq.size(); i++) {
        Fields got;
        const uint8_t* in = ours[i].data();
        size_t left = ours[i].size();
        for (;;) {
            nghttp2_nv nv;
            int flags = 0;
            // Each call stops after at most one field and returns the octets it used. The last
            // argument, 1, says that the input holds the whole block.
            ssize_t used = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
            ASSERT_GE(used, 0) << "block " << i;
            in += used;
            left -= size_t(used);
            // The name and value belong to the inflater and may change at the next call, so they
            // are copied at once.
            if (flags & NGHTTP2_HD_INFLATE_EMIT)
                got.push_back({std::string(reinterpret_cast<char*>(nv.name), nv.namelen),
                               std::string(reinterpret_cast<char*>(nv.value), nv.valuelen)});
            if (flags & NGHTTP2_HD_INFLATE_FINAL) break;
            // Ends the loop when nothing was emitted and no input is left, which would otherwise
            // repeat forever without FINAL.
            if (!(flags & NGHTTP2_HD_INFLATE_EMIT) && left == 0) break;
        }
        // Readies the inflater for the next block and keeps its dynamic table.
        nghttp2_hd_inflate_end_headers(inflater);
        EXPECT_EQ(got, seq[i].fields) << "block " << i;
    }
    nghttp2_hd_inflate_del(inflater);
}

} // namespace
