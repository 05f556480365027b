// Streams written by python's brotli module at every quality and window
// size and by the brotli tool, decoded byte for byte.
#include "../decode/ZCodecCorpus.h"
#include "ZBrotli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decodes streams from python's brotli module and the brotli tool with ZBrotliDecode and compares
// the result with the sample each was made from. The scripts call rec with a name, a kind, a
// sample index and the bytes; the tests get these back from ZSharedCodecCorpus as records plus a
// table of samples. One script writes whole streams, used for content and for the output limit,
// the other writes truncated ones.
const char* const kCorpusScript = R"PY(
import brotli
modes = {'generic': brotli.MODE_GENERIC, 'text': brotli.MODE_TEXT, 'font': brotli.MODE_FONT}
for q in range(12):
    for i in (EMPTY, ONE, TEXT, MAILS, NOISE, RUNS):
        rec('q%d-%d' % (q, i), 'ok', i, brotli.compress(samples[i], quality=q))
# The top quality on a 16 KiB slice: slow, and the small windows still bite.
samples.append(samples[TEXT][:16384])
SLICE = len(samples) - 1
rec('slice', 'plain', SLICE, samples[SLICE])
for w in range(10, 25):
    for q in (1, 5, 9):
        rec('w%d-q%d' % (w, q), 'ok', TEXT, brotli.compress(samples[TEXT], quality=q, lgwin=w))
    rec('w%d-q11' % w, 'ok', SLICE, brotli.compress(samples[SLICE], quality=11, lgwin=w))
    rec('w%d-far' % w, 'ok', FAR, brotli.compress(samples[FAR], quality=4, lgwin=w))
for name, mode in modes.items():
    rec('mode-%s' % name, 'ok', MAILS, brotli.compress(samples[MAILS], quality=11, mode=mode))
for lgblock in (16, 18, 24):
    rec('lgblock-%d' % lgblock, 'ok', MAILS, brotli.compress(samples[MAILS], quality=9, lgblock=lgblock))
for args in (['brotli', '-c'], ['brotli', '-c', '-q', '11', '-w', '24']):
    for i in (TEXT, MAILS):
        rec('%s-%d' % ('_'.join(args[2:]) or 'default', i), 'ok', i, tool(args, samples[i]))
rec('q6_w10-far', 'ok', FAR, tool(['brotli', '-c', '-q', '6', '-w', '10'], samples[FAR]))
# Bytes after the last meta-block are ignored.
rec('trailing-bytes', 'ok', TEXT, brotli.compress(samples[TEXT], quality=5) + b'garbage')
)PY";

// Real streams cut short at a hundred places and in each of their last 24
// bytes: the reference decoder refuses every cut, and so must we, however
// close to the end the input runs out.
const char* const kCutsScript = R"PY(
import brotli
for name, i, q, w in (('text-q5', TEXT, 5, 22), ('mails-q11', MAILS, 11, 22), ('far-q4-w24', FAR, 4, 24)):
    whole = brotli.compress(samples[i], quality=q, lgwin=w)
    step = max(1, len(whole) // 100)
    for n in sorted(set(range(1, len(whole), step)) | set(range(max(1, len(whole) - 24), len(whole)))):
        try:
            brotli.decompress(whole[:n])
            rec('%s-cut%d' % (name, n), 'ok', i, whole[:n])
        except brotli.error:
            rec('%s-cut%d' % (name, n), 'fail', 0, whole[:n])
)PY";

// The script writes 72 streams by quality, 75 by window size and 12 others, 159 in all. The lower
// bound stops a corpus that came out short from passing with little or nothing checked.
TEST(ZBrotliCorpus, DecodesWhatTheReferencesWrote) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kCorpusScript);
    ASSERT_GT(c.streams.size(), 140u);
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        // A maximum of 0 sets no limit on the output.
        ZDecodeStatus st = ZBrotliDecode(r.data.data(), int32_t(r.data.size()), 0, &out);
        EXPECT_EQ(st, ZDecodeStatus::Done) << r.name;
        EXPECT_TRUE(ZBytesText(out) == c.samples[size_t(r.sample)]) << r.name;
    }
}

// Each of the three streams is cut at about a hundred evenly spaced lengths and at its last 24,
// which is where the bound of 300 comes from.
TEST(ZBrotliCorpus, StreamsCutShortAreRefused) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kCutsScript);
    ASSERT_GT(c.streams.size(), 300u);
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        ZDecodeStatus st = ZBrotliDecode(r.data.data(), int32_t(r.data.size()), 0, &out);
        // A cut that the reference accepts is recorded as "ok", so this line checks the premise of
        // the test before our own decoder is judged.
        EXPECT_EQ(r.kind, "fail") << r.name << ": the reference took a cut stream";
        EXPECT_EQ(st, ZDecodeStatus::Malformed) << r.name;
        // Bytes decoded before the input ran out must not reach the caller.
        EXPECT_EQ(out.Size(), 0) << r.name;
    }
}

TEST(ZBrotliCorpus, MaximumOutputIsExact) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kCorpusScript);
    for (const ZCodecRecord& r : c.streams) {
        // Names such as "q11-2" stand for quality 11 and sample 2. A stream added here needs a
        // sample of at least two bytes, since size - 1 would otherwise be 0, which means no limit,
        // or negative.
        if (r.name != "q11-2" && r.name != "q0-3" && r.name != "w24-far" && r.name != "q5-5")
            continue;
        int64_t size = int64_t(c.samples[size_t(r.sample)].size());
        ZBytes out;
        EXPECT_EQ(ZBrotliDecode(r.data.data(), int32_t(r.data.size()), size, &out),
                  ZDecodeStatus::Done)
            << r.name;
        EXPECT_EQ(ZBrotliDecode(r.data.data(), int32_t(r.data.size()), size - 1, &out),
                  ZDecodeStatus::TooLarge)
            << r.name;
        // The same buffer held the full output of the call before, so this also shows that a
        // refused decode empties it.
        EXPECT_EQ(out.Size(), 0) << r.name;
    }
}

} // namespace
