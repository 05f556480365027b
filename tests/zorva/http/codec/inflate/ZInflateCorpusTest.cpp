// Streams written by python's zlib at every level and strategy in all three
// wrappers, by gzip and by pigz, decoded byte for byte; and the output
// limit checked on each wrapper.
#include "../decode/ZCodecCorpus.h"
#include "ZInflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes streams whose contents are known and checks status, bytes and output limit, both from
// one buffer and from pieces. This script builds the corpus: each rec() call gives a name, a
// wrapper kind, a sample index and the compressed stream. Four tests read that corpus through
// ZSharedCodecCorpus and look up the expected bytes by sample index, while the bomb test builds a
// small corpus of its own. The piecewise tests use only the zlib records, since ZInflateZlibPieces
// takes that wrapper.
const char* const kScript = R"PY(
import zlib, gzip, struct
strategies = {'default': zlib.Z_DEFAULT_STRATEGY, 'filtered': zlib.Z_FILTERED,
              'huffman': zlib.Z_HUFFMAN_ONLY, 'rle': zlib.Z_RLE, 'fixed': zlib.Z_FIXED}
wrappers = {'raw': -15, 'zlib': 15, 'gzip': 31}
def deflate(data, level, strategy, wbits, memlevel=8):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, memlevel, strategy)
    return c.compress(data) + c.flush()
for level in range(10):
    for sname, strategy in strategies.items():
        for wname, wbits in wrappers.items():
            for i in (EMPTY, ONE, TEXT, MAILS, NOISE, RUNS):
                rec('zlib-%d-%s-%s-%d' % (level, sname, wname, i), wname, i,
                    deflate(samples[i], level, strategy, wbits))
for wbits in (9, 10, 12, 14):
    rec('zlib-window-%d' % wbits, 'zlib', TEXT, deflate(samples[TEXT], 6, 0, wbits, 1))
rec('zlib-far', 'raw', FAR, deflate(samples[FAR], 6, 0, -15, 9))
# Sync and full flushes leave empty stored blocks in the middle of the stream.
c = zlib.compressobj(6, zlib.DEFLATED, 15)
parts = c.compress(samples[TEXT][:1000]) + c.flush(zlib.Z_SYNC_FLUSH)
parts += c.compress(samples[TEXT][1000:]) + c.flush(zlib.Z_FULL_FLUSH) + c.flush()
rec('zlib-flushes', 'zlib', TEXT, parts)
def member(data, flags, extra=b'', name=b'', comment=b''):
    head = bytes([0x1f, 0x8b, 8, flags]) + struct.pack('<I', 12345) + bytes([0, 255])
    if flags & 4: head += struct.pack('<H', len(extra)) + extra
    if flags & 8: head += name + b'\0'
    if flags & 16: head += comment + b'\0'
    if flags & 2: head += struct.pack('<H', zlib.crc32(head) & 0xffff)
    body = deflate(data, 6, 0, -15)
    return head + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xffffffff)
for flags in range(0, 32, 2):
    rec('gzip-flags-%d' % flags, 'gzip', MAILS,
        member(samples[MAILS], flags, b'AB\x02\x00hi', b'mails.json', b'a comment'))
rec('python-gzip', 'gzip', TEXT, gzip.compress(samples[TEXT], mtime=0))
for args in (['gzip', '-c'], ['gzip', '-1', '-c'], ['gzip', '-9', '-c', '-n']):
    for i in (TEXT, MAILS, NOISE, EMPTY):
        rec('%s-%d' % ('_'.join(args), i), 'gzip', i, tool(args, samples[i]))
for args in (['pigz', '-c'], ['pigz', '-i', '-c'], ['pigz', '-b', '32', '-c']):
    for i in (TEXT, MAILS, RUNS, FAR):
        rec('%s-%d' % ('_'.join(args), i), 'gzip', i, tool(args, samples[i]))
for i in (TEXT, RUNS):  # zopfli: slow, so on the smaller samples only
    rec('pigz_-11_-c-%d' % i, 'gzip', i, tool(['pigz', '-11', '-c'], samples[i]))
rec('pigz-zlib', 'zlib', TEXT, tool(['pigz', '-z', '-c'], samples[TEXT]))
)PY";

// Any kind other than "raw" or "zlib" is treated as gzip, so a misspelled kind in the script ends
// up there.
ZInflateWrapper WrapperOf(const std::string& kind) {
    return kind == "raw"    ? ZInflateWrapper::Raw
           : kind == "zlib" ? ZInflateWrapper::Zlib
                            : ZInflateWrapper::Gzip;
}

TEST(ZInflateCorpus, DecodesWhatTheReferencesWrote) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    // The grid of 10 levels, 5 strategies, 3 wrappers and 6 samples makes exactly 900 streams, so
    // this also requires records from the later parts of the script.
    ASSERT_GT(c.streams.size(), 900u);
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        ZDecodeStatus st =
            ZInflateDecode(WrapperOf(r.kind), r.data.data(), int32_t(r.data.size()), 0, &out);
        const std::string& want = c.samples[size_t(r.sample)];
        ASSERT_EQ(st, ZDecodeStatus::Done) << r.name;
        // Compared inside ASSERT_TRUE so that a mismatch prints the stream's name and not two
        // whole samples.
        ASSERT_TRUE(ZBytesText(out) == want) << r.name;
    }
}

// A maximum equal to the output succeeds; one byte less is "too large" and
// gives nothing, in every wrapper.
TEST(ZInflateCorpus, MaximumOutputIsExact) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    // These names must match the script's pattern of level, strategy, wrapper and sample index.
    // Together they cover all three wrappers; zlib-far is a raw stream despite its name.
    for (const char* name : {"zlib-6-default-raw-2", "zlib-9-rle-zlib-5", "zlib-1-fixed-gzip-3",
                             "zlib-0-default-raw-4", "zlib-far"}) {
        const ZCodecRecord* r = nullptr;
        for (const ZCodecRecord& x : c.streams)
            if (x.name == name) r = &x;
        ASSERT_NE(r, nullptr) << name;
        int64_t size = int64_t(c.samples[size_t(r->sample)].size());
        ZBytes out;
        EXPECT_EQ(
            ZInflateDecode(WrapperOf(r->kind), r->data.data(), int32_t(r->data.size()), size, &out),
            ZDecodeStatus::Done)
            << name;
        EXPECT_EQ(out.Size(), size) << name;
        // The same out still holds the full result of the call before, so the size check below
        // shows that a failure also clears old contents. A one-byte sample would not work here:
        // its limit would become 0, which means no limit.
        EXPECT_EQ(ZInflateDecode(WrapperOf(r->kind), r->data.data(), int32_t(r->data.size()),
                                 size - 1, &out),
                  ZDecodeStatus::TooLarge)
            << name;
        EXPECT_EQ(out.Size(), 0) << name;
    }
}

// Output handed over block by block: the bytes before the 32 KiB window are
// taken and wiped at once, so a match reading further back would show.
struct Shadow {
    // Output already moved out of the buffer; its length is also the offset where the next move
    // starts.
    std::string taken;
    int64_t blocks = 0;
};

// The data pointer is the start of the whole output and produced is the total so far. With
// produced at 40000, bytes 0 to 7231 are taken; at 70000 the next 30000 follow, from 7232 to
// 37231.
void TakeAndWipe(void* context, uint8_t* data, int64_t produced) {
    auto* s = static_cast<Shadow*>(context);
    s->blocks++;
    int64_t settled = produced - 32768;
    // Returns while the output still fits in the window, where settled is zero or negative; going
    // on would wrap the unsigned n to a huge length.
    if (settled <= int64_t(s->taken.size())) return;
    size_t from = s->taken.size(), n = size_t(settled) - from;
    // The copy must come before the wipe, or the pattern would be saved in place of the output.
    s->taken.append(reinterpret_cast<const char*>(data + from), n);
    memset(data + from, 0xA5, n);
}

// Every zlib stream of the corpus cut into random pieces (empty ones and
// cuts inside the header and trailer included) decodes as in one piece,
// into exactly its size; a byte less is "too large".
TEST(ZInflateCorpus, PiecesDecodeAsOneStream) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    std::mt19937 rng(38);
    int checked = 0;
    for (const ZCodecRecord& r : c.streams) {
        if (r.kind != "zlib") continue;
        const std::string& want = c.samples[size_t(r.sample)];
        // An empty sample would make the reduced limit further down -1.
        if (want.empty()) continue;
        std::vector<ZInflatePiece> pieces;
        auto data = reinterpret_cast<const uint8_t*>(r.data.data());
        int32_t size = int32_t(r.data.size());
        for (int32_t at = 0; at < size;) {
            // A quarter of the draws give 0 to 2 bytes, the rest 0 to 8999. A piece of zero length
            // leaves the position unchanged and the loop draws again.
            int32_t n = rng() % 4 == 0 ? int32_t(rng() % 3) : int32_t(rng() % 9000);
            if (n > size - at) n = size - at;
            // Pieces only point into r.data, which stays alive and unchanged for both calls.
            pieces.push_back({data + at, n});
            at += n;
        }
        std::vector<uint8_t> out(want.size());
        Shadow shadow;
        // Starts at -1 so that a call which never sets it fails the size check.
        int64_t produced = -1;
        ASSERT_EQ(ZInflateZlibPieces(pieces.data(), int32_t(pieces.size()), out.data(),
                                     int64_t(out.size()), &produced, TakeAndWipe, &shadow),
                  ZDecodeStatus::Done)
            << r.name;
        ASSERT_EQ(produced, int64_t(want.size())) << r.name;
        // The callback must run even for output smaller than the window, when it takes nothing.
        EXPECT_GE(shadow.blocks, 1) << r.name;
        std::string got = shadow.taken;
        // Joins the bytes taken by the callback with the rest, still in place in out. If the last
        // call reported 100000 bytes, taken holds 67232 and out supplies the final 32768.
        got.append(reinterpret_cast<const char*>(out.data()) + got.size(),
                   want.size() - got.size());
        ASSERT_TRUE(got == want) << r.name;
        // No callback is passed this time, so nothing is taken or wiped.
        EXPECT_EQ(ZInflateZlibPieces(pieces.data(), int32_t(pieces.size()), out.data(),
                                     int64_t(out.size()) - 1, &produced),
                  ZDecodeStatus::TooLarge)
            << r.name;
        checked++;
    }
    // Guards against the filters above skipping nearly everything, which would let the test pass
    // without checking much.
    EXPECT_GT(checked, 100);
}

// A changed byte anywhere fails in pieces exactly as in one buffer.
TEST(ZInflateCorpus, DamagedPiecesFailAsOneStream) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    std::mt19937 rng(83);
    for (const ZCodecRecord& r : c.streams) {
        if (r.kind != "zlib" || r.data.size() < 8 || r.data.size() > 4000) continue;
        for (int k = 0; k < 20; k++) {
            std::string bad = r.data;
            // The XOR value is 1 to 255, never 0, so the chosen byte always changes.
            bad[rng() % bad.size()] ^= char(1 + rng() % 255);
            ZBytes whole;
            // Damage can make the output longer than the sample, so there are 64 spare bytes. Both
            // decoders get the same limit, or their statuses could differ for that reason alone.
            int64_t cap = int64_t(c.samples[size_t(r.sample)].size()) + 64;
            ZDecodeStatus one =
                ZInflateDecode(ZInflateWrapper::Zlib, bad.data(), int32_t(bad.size()), cap, &whole);
            auto data = reinterpret_cast<const uint8_t*>(bad.data());
            // The cut lies between 0 and size - 1, so the first piece may be empty but the second
            // never is.
            int32_t cut = int32_t(rng() % bad.size());
            ZInflatePiece pieces[2] = {{data, cut}, {data + cut, int32_t(bad.size()) - cut}};
            std::vector<uint8_t> out(static_cast<size_t>(cap));
            int64_t produced = 0;
            ZDecodeStatus two = ZInflateZlibPieces(pieces, 2, out.data(), cap, &produced);
            // No particular status is expected, only the same one from both. A changed byte may
            // still decode, for instance if it touches only the unused bits before the checksum,
            // and then the outputs must match too.
            ASSERT_EQ(one, two) << r.name;
            if (one == ZDecodeStatus::Done) {
                ASSERT_EQ(produced, whole.Size()) << r.name;
                ASSERT_EQ(memcmp(out.data(), whole.Data(), size_t(produced)), 0) << r.name;
            }
        }
    }
}

// A bomb (8 MiB of zeros in about 8 KiB) under a 1 MiB cap ends as "too
// large" without writing past the cap.
TEST(ZInflateCorpus, BombStopsAtTheCap) {
    ZCodecCorpus c;
    std::string error;
    ASSERT_TRUE(ZMakeCodecCorpus(
        "import zlib\nrec('bomb', 'zlib', 0, zlib.compress(bytes(8 << 20), 9))\n", &c, &error))
        << error;
    const std::string& bomb = c.streams.at(0).data;
    ZBytes out;
    // The cap of 1048576 bytes is an eighth of the 8388608 that the stream holds.
    EXPECT_EQ(
        ZInflateDecode(ZInflateWrapper::Zlib, bomb.data(), int32_t(bomb.size()), 1 << 20, &out),
        ZDecodeStatus::TooLarge);
    // With no limit the same stream decodes in full, so the failure above comes from the cap and
    // not from the data.
    EXPECT_EQ(ZInflateZlib(bomb.data(), int32_t(bomb.size()), 0).Size(), 8 << 20);
}

} // namespace
