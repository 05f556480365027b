// The committed aomenc streams: header fields as the encoder was asked, and
// every tile parsed to its trailing bits.
#include "ZAv1TestUtil.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

using namespace zav1test;

TEST(ZAv1Stream, HeaderFieldsMatchTheEncoderSettings) {
    std::vector<StreamEntry> streams = StreamManifest();
    ASSERT_GE(streams.size(), 10u);
    for (const StreamEntry& e : streams) {
        SCOPED_TRACE(e.file);
        DecodeLook look = Decode(zimage::Fixture("av1/" + e.file));
        ASSERT_EQ(look.frameHeaders, 1);
        for (const auto& [name, expected] : e.fields) {
            if (name == "parse") continue;
            int64_t value = -1;
            ASSERT_TRUE(HeaderField(look.header, name, &value)) << name;
            EXPECT_EQ(value, expected) << name;
        }
    }
}

// The screen content streams really use the tools they are meant to prove.
TEST(ZAv1Stream, ScreenContentUsesPaletteAndBlockCopy) {
    for (const char* name : {"av1/screen8_444.obu", "av1/screen8_420.obu"}) {
        SCOPED_TRACE(name);
        DecodeLook look = Decode(zimage::Fixture(name));
        EXPECT_TRUE(look.ok);
        EXPECT_GT(look.counts.palette, 0);
        EXPECT_GT(look.counts.paletteUV, 0);
    }
    DecodeLook text = Decode(zimage::Fixture("av1/text8_444_intrabc.obu"));
    EXPECT_TRUE(text.ok);
    EXPECT_GT(text.counts.intrabc, 0);
}

// With coefficients read, every committed stream, textured ones included,
// must end each tile exactly at its trailing bits: a single misread symbol
// in any block desynchronises the rest of the tile.
TEST(ZAv1Stream, EveryStreamParsesEveryTileToItsEnd) {
    for (const StreamEntry& e : StreamManifest()) {
        SCOPED_TRACE(e.file);
        DecodeLook look = Decode(zimage::Fixture("av1/" + e.file));
        int64_t tiles = int64_t(look.header.TileCols) * look.header.TileRows;
        ASSERT_EQ(int64_t(look.tiles.size()), tiles);
        for (const TileRecord& t : look.tiles) {
            SCOPED_TRACE(t.tileNum);
            EXPECT_FALSE(t.unsupported);
            EXPECT_TRUE(t.trailingBitsOk)
                << "SymbolMaxBits " << t.symbolMaxBits << " of " << t.tileBytes << " bytes";
        }
        EXPECT_TRUE(look.ok);
        EXPECT_EQ(look.image.width, e.fields.at("width"));
        EXPECT_EQ(look.image.height, e.fields.at("height"));
        int planes = e.fields.at("mono_chrome") ? 1 : 3;
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(look.image.planes[p].Size() > 0, p < planes) << p;
    }
}
