// The AV1 items of the committed avifenc files (three encoders, 8 to 12
// bits, 4:0:0 to 4:4:4, alpha and grid tiles) parse every tile to its
// trailing bits: streams from other encoders than the AV1 fixtures' own.
#include "ZAlloc.h"
#include "ZAv1TestUtil.h"
#include "ZAvifBoxTree.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace zav1test;

// Reads the manifest line by line, parses the boxes of each named file into one shared tree,
// extracts the bytes of each item of type av01 and decodes them as a separate stream. The tile
// records of each decode must show no unsupported feature and correct trailing bits.
TEST(ZAv1AvifItems, EveryAv1ItemParsesEveryTileToItsEnd) {
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    ASSERT_NE(tree, nullptr);
    std::istringstream manifest(zimage::Fixture("avif/manifest.txt"));
    std::string line;
    int items = 0;
    while (std::getline(manifest, line)) {
        if (line.empty()) continue;
        // The name ends at the first space; a line without one is taken whole.
        std::string name = line.substr(0, line.find(' '));
        SCOPED_TRACE(name);
        std::string bytes = zimage::Fixture("avif/" + name);
        const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
        ASSERT_TRUE(ZAvifParseBoxes(file, int64_t(bytes.size()), tree, false));
        for (uint32_t i = 0; i < tree->itemCount; i++) {
            const ZAvifItem* item = &tree->items[i];
            if (strcmp(item->itemType, "av01") != 0) continue;
            SCOPED_TRACE(item->itemId);
            const uint8_t* data = nullptr;
            int64_t length = 0;
            uint8_t* owned = nullptr;
            ASSERT_TRUE(
                ZAvifItemData(tree, file, int64_t(bytes.size()), item, &data, &length, &owned));
            // The string holds a copy of the item's bytes, so `owned` must stay allocated until
            // this call has been made and can be freed right after it.
            DecodeLook look =
                Decode(std::string(reinterpret_cast<const char*>(data), size_t(length)));
            ZFree(owned);
            items++;
            EXPECT_TRUE(look.ok);
            for (const TileRecord& t : look.tiles) {
                EXPECT_FALSE(t.unsupported);
                EXPECT_TRUE(t.trailingBitsOk)
                    << "tile " << t.tileNum << " SymbolMaxBits " << t.symbolMaxBits;
            }
        }
    }
    // A lower bound on the items seen keeps an empty manifest from passing.
    EXPECT_GE(items, 14);
    ZFree(tree);
}
