// Frames written by python-zstandard and the zstd tool at every level, with
// and without checksum and content size, in long mode, as several frames and
// around skippable frames, decoded byte for byte; a dictionary frame fails.
#include "../decode/ZCodecCorpus.h"
#include "ZZstd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each rec call names a frame, says whether it must decode ('ok') or be refused ('dict'), and
// gives the sample it was made from, so the C++ loop needs no list of its own. The frame names are
// built from level and sample number, and the maximum test below picks frames by these exact
// names.
const char* const kScript = R"PY(
import zstandard as zstd, struct
def z(data, level, **kw):
    return zstd.ZstdCompressor(level=level, **kw).compress(data)
for level in list(range(1, 20)) + [22]:
    for i in (EMPTY, ONE, TEXT, MAILS, NOISE, RUNS):
        rec('zstd-%d-%d' % (level, i), 'ok', i, z(samples[i], level))
for i in (TEXT, MAILS, RUNS):
    rec('no-checksum-%d' % i, 'ok', i, z(samples[i], 3, write_checksum=False))
    rec('no-content-size-%d' % i, 'ok', i, z(samples[i], 3, write_content_size=False))
    rec('checksum-%d' % i, 'ok', i, z(samples[i], 9, write_checksum=True))
for level in (1, 3, 19):
    rec('far-%d' % level, 'ok', FAR, z(samples[FAR], level))
params = zstd.ZstdCompressionParameters.from_level(19, window_log=20, enable_ldm=True)
rec('long-python', 'ok', FAR, zstd.ZstdCompressor(compression_params=params).compress(samples[FAR]))
for args in (['zstd', '-q', '-c', '--long=27'], ['zstd', '-q', '-c', '-1', '--no-check'],
             ['zstd', '-q', '-c', '--fast=5']):
    for i in (TEXT, FAR):
        rec('%s-%d' % ('_'.join(args[3:]), i), 'ok', i, tool(args, samples[i]))
rec('ultra-22-%d' % MAILS, 'ok', MAILS, tool(['zstd', '-q', '-c', '--ultra', '-22'], samples[MAILS]))
half = len(samples[TEXT]) // 2
two = z(samples[TEXT][:half], 3) + z(samples[TEXT][half:], 7, write_checksum=True)
rec('two-frames', 'ok', TEXT, two)
skip = struct.pack('<II', 0x184D2A5A, 3) + b'abc'
rec('skippable-around', 'ok', MAILS, skip + z(samples[MAILS], 5) + skip)
# Small blocks and streaming: many blocks per frame, and no content size.
c = zstd.ZstdCompressor(level=5)
chunks = [samples[MAILS][k:k + 700] for k in range(0, len(samples[MAILS]), 700)]
obj = c.compressobj()
body = b''.join(obj.compress(ch) + obj.flush(zstd.COMPRESSOBJ_FLUSH_BLOCK) for ch in chunks)
rec('flushed-blocks', 'ok', MAILS, body + obj.flush())
d = zstd.train_dictionary(2048, [samples[MAILS][k:k + 300] for k in range(0, 60000, 300)])
rec('dictionary', 'dict', MAILS, zstd.ZstdCompressor(level=3, dict_data=d).compress(samples[MAILS]))
)PY";

TEST(ZZstdCorpus, DecodesWhatTheReferencesWrote) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    // The script records 144 streams: 20 levels by 6 samples make 120, the option variants 9, and
    // the far, long, tool, multi-frame, streamed and dictionary frames 15. The bound catches a
    // script that stopped early, since the loop would pass on an empty list.
    ASSERT_GT(c.streams.size(), 140u);
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        // A maximum of 0 sets no limit here; the samples must still come out whole.
        ZDecodeStatus st = ZZstdDecode(r.data.data(), int32_t(r.data.size()), 0, &out);
        if (r.kind == "dict") {
            // The decoder is given no dictionary, so the frame has to be refused rather than
            // decoded to wrong bytes.
            EXPECT_EQ(st, ZDecodeStatus::Malformed) << r.name;
            continue;
        }
        ASSERT_EQ(st, ZDecodeStatus::Done) << r.name;
        // Compared inside ASSERT_TRUE, so that a mismatch prints the frame's name and not two
        // whole samples.
        ASSERT_TRUE(ZBytesText(out) == c.samples[size_t(r.sample)]) << r.name;
    }
}

TEST(ZZstdCorpus, MaximumOutputIsExact) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kScript);
    for (const ZCodecRecord& r : c.streams) {
        // The second name has no declared size, so its limit can only be met while decoding. In
        // two-frames each half alone would fit, so the limit must count the output of both frames
        // together.
        if (r.name != "zstd-3-2" && r.name != "no-content-size-3" && r.name != "two-frames" &&
            r.name != "far-1")
            continue;
        int64_t size = int64_t(c.samples[size_t(r.sample)].size());
        ZBytes out;
        EXPECT_EQ(ZZstdDecode(r.data.data(), int32_t(r.data.size()), size, &out),
                  ZDecodeStatus::Done)
            << r.name;
        EXPECT_EQ(ZZstdDecode(r.data.data(), int32_t(r.data.size()), size - 1, &out),
                  ZDecodeStatus::TooLarge)
            << r.name;
        // The same buffer held the whole sample after the first call, so this also shows that a
        // failed call clears old output.
        EXPECT_EQ(out.Size(), 0) << r.name;
    }
}

} // namespace
