// Streams written by python's zlib at every level and strategy in all three
// wrappers, by gzip and by pigz, decoded byte for byte; and the output
// limit checked on each wrapper.
#include "../decode/ZCodecCorpus.h"
#include "ZInflate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

ZInflateWrapper WrapperOf(const std::string& kind) {
    return kind == "raw"    ? ZInflateWrapper::Raw
           : kind == "zlib" ? ZInflateWrapper::Zlib
                            : ZInflateWrapper::Gzip;
}

TEST(ZInflateCorpus, DecodesWhatTheReferencesWrote) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    ASSERT_GT(c.streams.size(), 900u);
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        ZDecodeStatus st =
            ZInflateDecode(WrapperOf(r.kind), r.data.data(), int32_t(r.data.size()), 0, &out);
        const std::string& want = c.samples[size_t(r.sample)];
        ASSERT_EQ(st, ZDecodeStatus::Done) << r.name;
        ASSERT_TRUE(ZBytesText(out) == want) << r.name;
    }
}

// A maximum equal to the output succeeds; one byte less is "too large" and
// gives nothing, in every wrapper.
TEST(ZInflateCorpus, MaximumOutputIsExact) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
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
        EXPECT_EQ(ZInflateDecode(WrapperOf(r->kind), r->data.data(), int32_t(r->data.size()),
                                 size - 1, &out),
                  ZDecodeStatus::TooLarge)
            << name;
        EXPECT_EQ(out.Size(), 0) << name;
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
    EXPECT_EQ(
        ZInflateDecode(ZInflateWrapper::Zlib, bomb.data(), int32_t(bomb.size()), 1 << 20, &out),
        ZDecodeStatus::TooLarge);
    EXPECT_EQ(ZInflateZlib(bomb.data(), int32_t(bomb.size()), 0).Size(), 8 << 20);
}

} // namespace
