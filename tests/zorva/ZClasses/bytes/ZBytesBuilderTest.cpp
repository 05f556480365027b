/*
 * Exercises a builder that collects bytes in a list of chunks and joins them on Take. Small pieces
 * are copied into a current chunk, while large arrays join the list without a copy. Take returns
 * everything gathered so far and leaves the builder ready for more, unless an append has failed.
 * The tests compare the result with a plain string and look at chunk sizes and data pointers to
 * see which path was used.
 */
#include "ZBytesBuilder.h"

#include <gtest/gtest.h>

#include "ZTestText.h"
#include <random>
#include <string>

namespace {

using ztest::Str;

TEST(ZBytesBuilder, SingleBytesFillDoublingChunks) {
    ZBytesBuilder builder;
    std::string expected;
    for (int i = 0; i < 200; i++) {
        builder.AppendByte(uint8_t(i));
        expected += char(i);
    }
    ASSERT_EQ(builder.ChunkCount(), 1u);
    // 200 bytes fill the first chunk of 128 and put the other 72 in a second one of twice the
    // size.
    EXPECT_EQ(builder.Chunk(0).Size(), 128);
    EXPECT_EQ(builder.CurrentChunk().Size(), 256);
    EXPECT_EQ(builder.CurrentUsed(), 72u);
    EXPECT_EQ(Str(builder.Take()), expected);
    EXPECT_EQ(builder.Total(), 0);
    EXPECT_TRUE(builder.Take().IsNull());
}

TEST(ZBytesBuilder, LargePiecesAreSharedNotCopied) {
    ZBytesBuilder builder;
    ZBytes big = ZBytes::Zeroed(100000);
    builder.Append(big);
    ASSERT_EQ(builder.ChunkCount(), 1u);
    // The same data pointer proves that the array is shared; a copy would have its own.
    EXPECT_EQ(builder.Chunk(0).Data(), big.Data());
    builder.AppendData("tail", 4);
    ZBytes all = builder.Take();
    EXPECT_EQ(all.Size(), 100004);
    EXPECT_EQ(Str(all).substr(100000), "tail");
}

TEST(ZBytesBuilder, TakeHandsOverASingleWellFilledChunk) {
    ZBytesBuilder builder;
    builder.AppendData("hello", 5);
    const uint8_t* chunk = builder.CurrentChunk().Data();
    ZBytes out = builder.Take();
    // The result is the chunk itself, not a copy. The builder must therefore let go of it, or the
    // next append would write into bytes the caller now holds.
    EXPECT_EQ(out.Data(), chunk);
    EXPECT_EQ(Str(out), "hello");
    EXPECT_TRUE(builder.CurrentChunk().IsNull());
    builder.AppendByte('x');
    EXPECT_EQ(Str(builder.Take()), "x");
}

// After a Take that copied, the builder keeps its chunk and fills it again.
TEST(ZBytesBuilder, ReusesItsChunkAfterACopyingTake) {
    ZBytesBuilder builder;
    // 300 bytes need two chunks, 128 + 172, so Take has to join them into a new array. The kept
    // chunk must then be filled from its start, with no old 'a' showing up in "xyz!".
    for (int i = 0; i < 300; i++)
        builder.AppendByte('a');
    EXPECT_EQ(builder.Take().Size(), 300);
    builder.AppendData("xyz", 3);
    builder.AppendByte('!');
    EXPECT_EQ(Str(builder.Take()), "xyz!");
}

// Random pieces of every kind against a plain string, over several Takes.
TEST(ZBytesBuilder, MatchesAPlainStringModel) {
    std::mt19937 rng(3);
    // One builder serves all rounds, so anything a Take leaves behind spoils the next round's
    // comparison.
    ZBytesBuilder builder;
    for (int round = 0; round < 20; round++) {
        std::string model;
        int pieces = int(rng() % 200);
        for (int i = 0; i < pieces; i++) {
            // Most pieces stay under 300 bytes and about one in eight may reach 89,999, which
            // mixes copied and shared pieces; a length of 0 can occur too.
            uint32_t kind = rng() % 3, n = rng() % (rng() % 8 == 0 ? 90000 : 300);
            if (kind == 0) {
                uint8_t b = uint8_t(rng());
                builder.AppendByte(b);
                model += char(b);
                continue;
            }
            std::string piece(n, '\0');
            for (auto& c : piece)
                c = char(rng());
            if (kind == 1)
                builder.AppendData(piece.data(), int32_t(n));
            else
                builder.Append(ZBytes::FromData(piece.data(), n));
            model += piece;
        }
        EXPECT_EQ(builder.Total(), int64_t(model.size()));
        ASSERT_EQ(Str(builder.Take()), model) << round;
    }
    EXPECT_FALSE(builder.Failed());
}

TEST(ZBytesBuilder, ChunkListGrowsPastItsInlineRoom) {
    ZBytesBuilder builder;
    std::string model;
    ZBytes piece = ZBytes::FromData(std::string(70000, 'q').data(), 70000);
    // A single byte between large pieces makes the builder switch between shared chunks and its
    // own, so the list grows quickly and the order of both kinds is checked.
    for (int i = 0; i < 40; i++) {
        builder.Append(piece);
        builder.AppendByte(uint8_t('0' + i % 10));
        model += std::string(70000, 'q') + char('0' + i % 10);
    }
    EXPECT_GT(builder.ChunkCount(), ZBytesBuilder::kInlineChunks * 2);
    EXPECT_EQ(Str(builder.Take()), model);
}

TEST(ZBytesBuilder, FailureIsSticky) {
    ZBytesBuilder builder;
    builder.AppendData("lost", 4);
    ZBytes empty;
    // Pushing a null array provokes a failure without having to run out of memory.
    EXPECT_FALSE(builder.PushChunk(empty, true));
    EXPECT_TRUE(builder.Failed());
    builder.AppendData("more", 4);
    builder.AppendByte('x');
    // The bytes appended before the failure are lost as well, and Take does not clear the failed
    // state.
    EXPECT_TRUE(builder.Take().IsNull());
    EXPECT_TRUE(builder.Failed());
    EXPECT_TRUE(builder.Take().IsNull());
}

TEST(ZBytesBuilder, PushChunkSharesOrMoves) {
    ZBytesBuilder builder;
    ZBytes a = ZBytes::FromData("ab", 2), b = ZBytes::FromData("cd", 2);
    // The second argument chooses between sharing, where the caller keeps its array, and moving,
    // which leaves the caller's array null.
    EXPECT_TRUE(builder.PushChunk(a, false));
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(builder.PushChunk(b, true));
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(Str(builder.Take()), "abcd");
}

} // namespace
