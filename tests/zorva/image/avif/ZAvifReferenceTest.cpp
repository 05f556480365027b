// The committed avifenc files (codecs aom, rav1e and svt; depths 8, 10 and
// 12; 4:4:4 to 4:0:0; grid, clap, irot, imir, ICC, alpha) read as libheif's
// heif-info reads them: displayed size, depth, monochrome, alpha, colour
// profile kind and grid tiles.
#include "ZAlloc.h"
#include "ZAvifBoxTree.h"
#include "ZAvifFile.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// One property box of heif-info's dump: its type and "key: value" fields.
struct DumpBox {
    std::string type;
    std::map<std::string, std::string> fields;
};

// What heif-info says of the primary image.
struct HeifInfo {
    uint32_t width = 0, height = 0, primaryId = 0;
    bool alpha = false;
    std::string colourProfile;
    std::vector<DumpBox> properties;                   // ipco children in order
    std::map<uint32_t, std::vector<int>> associations; // item id -> property indices
    std::map<uint32_t, std::vector<uint32_t>> dimg;    // from item -> tile ids
};

// Empty when the key is missing, which std::stoul would throw on, so ReadDump looks for the key
// before it converts.
std::string After(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size());
}

void ReadSummary(const std::string& text, HeifInfo* info) {
    std::istringstream in(text);
    std::string line;
    // heif-info prints a line per image with its details below, so the flag says whose details are
    // being read; each new image line sets it again.
    bool primary = false;
    while (std::getline(in, line)) {
        if (line.rfind("image: ", 0) == 0) {
            primary = line.find("primary") != std::string::npos;
            if (primary)
                sscanf(line.c_str(), "image: %ux%u (id=%u)", &info->width, &info->height,
                       &info->primaryId);
        } else if (primary && line.find("alpha channel:") != std::string::npos) {
            info->alpha = line.find("yes") != std::string::npos;
        } else if (primary && line.find("color profile:") != std::string::npos) {
            info->colourProfile = After(line, "color profile: ");
        }
    }
}

void ReadDump(const std::string& text, HeifInfo* info) {
    std::istringstream in(text);
    std::string line;
    // A property line also begins with the field prefix, so property has to be tested first, or a
    // new box would be taken as a field of the one before.
    const std::string property = "| | | Box: ", field = "| | | ";
    bool inIpco = false;
    uint32_t item = 0;
    while (std::getline(in, line)) {
        // Only lines between ipco and ipma are taken as properties; other boxes at the same depth
        // would otherwise be added and shift the indices that the associations use.
        if (line.find("Box: ipco") != std::string::npos) inIpco = true;
        if (line.find("Box: ipma") != std::string::npos) inIpco = false;
        if (inIpco && line.rfind(property, 0) == 0) {
            info->properties.push_back({line.substr(property.size(), 4), {}});
        } else if (inIpco && line.rfind(field, 0) == 0 && !info->properties.empty()) {
            // A field line ending in "twelve_bit: 1" becomes key twelve_bit with value 1; a line
            // with no colon and space is skipped.
            size_t colon = line.find(": ");
            if (colon != std::string::npos)
                info->properties.back().fields[line.substr(field.size(), colon - field.size())] =
                    line.substr(colon + 2);
        } else if (line.find("associations for item ID: ") != std::string::npos) {
            // Holds for the property index lines that follow, up to the next such heading.
            item = uint32_t(std::stoul(After(line, "associations for item ID: ")));
        } else if (line.find("property index: ") != std::string::npos) {
            info->associations[item].push_back(std::stoi(After(line, "property index: ")));
        } else if (line.find("reference with type 'dimg' from ID: ") != std::string::npos) {
            // Reads numbers until the text ends or something else comes up, keeping heif-info's
            // order, which the tile comparison depends on.
            std::istringstream ids(After(line, "to IDs: "));
            uint32_t from = uint32_t(std::stoul(After(line, "from ID: ")));
            for (uint32_t id; ids >> id;)
                info->dimg[from].push_back(id);
        }
    }
}

HeifInfo RunHeifInfo(const std::string& path) {
    HeifInfo info;
    ReadSummary(zimage::Tool("heif-info '" + path + "'"), &info);
    ReadDump(zimage::Tool("heif-info -d '" + path + "'"), &info);
    return info;
}

// The first property of `type` associated with `item` (heif-info's view).
const DumpBox* ItemProperty(const HeifInfo& info, uint32_t item, const std::string& type) {
    // The result points into info.properties, so it is good only while info lives unchanged.
    auto it = info.associations.find(item);
    if (it == info.associations.end()) return nullptr;
    // Indices count from 1 and 0 names no property, so index 1 is properties[0]; one past the list
    // is passed over.
    for (int index : it->second)
        if (index >= 1 && size_t(index) <= info.properties.size() &&
            info.properties[size_t(index) - 1].type == type)
            return &info.properties[size_t(index) - 1];
    return nullptr;
}

// at() throws when the dump lacks a field, so changed output fails the test instead of passing as
// 8 bits. twelve_bit matters only when high_bitdepth is 1.
int Av1CDepth(const DumpBox& av1C) {
    if (av1C.fields.at("high_bitdepth") != "1") return 8;
    return av1C.fields.at("twelve_bit") == "1" ? 12 : 10;
}

std::vector<std::string> ReferenceFixtures() {
    std::vector<std::string> names;
    std::istringstream in(zimage::Fixture("avif/manifest.txt"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

} // namespace

TEST(ZAvifReference, HeaderAgreesWithHeifInfo) {
    std::vector<std::string> names = ReferenceFixtures();
    // A missing or shortened manifest would otherwise let the loop pass with little or nothing
    // checked.
    ASSERT_GE(names.size(), 14u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HeifInfo ref = RunHeifInfo(zimage::FixturePath("avif/" + name));
        // The size stays 0 when no primary image line was read, so this catches a failed or
        // changed heif-info.
        ASSERT_GT(ref.width, 0u);
        std::string bytes = zimage::Fixture("avif/" + name);
        ZAvifFile f;
        ASSERT_TRUE(f.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
        const ZAvifHeader& h = f.Header();
        EXPECT_EQ(h.width, ref.width);
        EXPECT_EQ(h.height, ref.height);
        EXPECT_EQ(h.hasAlpha != 0, ref.alpha);
        EXPECT_EQ(h.isSequence, 0);

        // A grid's depth is its first tile's.
        uint32_t coded = ref.dimg.count(ref.primaryId) ? ref.dimg[ref.primaryId][0] : ref.primaryId;
        const DumpBox* av1C = ItemProperty(ref, coded, "av1C");
        // pixi is read from the primary item even for a grid, while the av1C comes from the tile.
        const DumpBox* pixi = ItemProperty(ref, ref.primaryId, "pixi");
        ASSERT_TRUE(av1C && pixi);
        EXPECT_EQ(h.bitDepth, Av1CDepth(*av1C));
        // Channels are separated by commas: 8,8,8 is colour, a lone 8 is monochrome.
        bool oneChannel = pixi->fields.at("bits_per_channel").find(',') == std::string::npos;
        EXPECT_EQ(h.monochrome != 0, oneChannel);
    }
}

// The box tree's items, tiles and colour properties, against heif-info's dump.
TEST(ZAvifReference, BoxTreeAgreesWithHeifInfo) {
    // One tree serves every file, so each parse has to overwrite what the last left.
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    ASSERT_NE(tree, nullptr);
    for (const std::string& name : ReferenceFixtures()) {
        SCOPED_TRACE(name);
        HeifInfo ref = RunHeifInfo(zimage::FixturePath("avif/" + name));
        std::string bytes = zimage::Fixture("avif/" + name);
        ASSERT_TRUE(ZAvifParseBoxes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    int64_t(bytes.size()), tree, false));
        EXPECT_EQ(tree->primaryItemId, ref.primaryId);
        EXPECT_EQ(tree->propertyCount, ref.properties.size());
        for (const auto& [id, indices] : ref.associations) {
            const ZAvifItem* item = ZAvifFindItem(tree, id);
            ASSERT_NE(item, nullptr) << id;
            // Must hold before the loop, which indexes both lists up to this count.
            ASSERT_EQ(item->propertyCount, indices.size()) << id;
            for (size_t i = 0; i < indices.size(); i++)
                EXPECT_EQ(item->properties[i], indices[i]) << id;
        }
        const ZAvifItem* primary = ZAvifFindItem(tree, tree->primaryItemId);
        std::vector<uint32_t> tiles(tree->primaryTiles.ids,
                                    tree->primaryTiles.ids + tree->primaryTiles.count);
        // operator[] adds an empty list for a primary that is not a grid, matching its zero tiles.
        EXPECT_EQ(tiles, ref.dimg[ref.primaryId]);
        EXPECT_EQ(std::string(primary->itemType) == "grid", !tiles.empty());
        bool icc = ZAvifItemProperty(tree, primary, kZAvifPropIcc) != nullptr;
        // prof is the colour type of an ICC profile; another kind, or none, must leave the ICC
        // property unset.
        EXPECT_EQ(icc, ref.colourProfile == "prof");
        // Every coded item's bytes lie where iloc says, inside the file.
        for (uint32_t id : tiles.empty() ? std::vector<uint32_t>{ref.primaryId} : tiles) {
            const uint8_t* data = nullptr;
            int64_t length = 0;
            uint8_t* owned = nullptr;
            const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
            ASSERT_TRUE(ZAvifItemData(tree, file, int64_t(bytes.size()), ZAvifFindItem(tree, id),
                                      &data, &length, &owned));
            // Null means the bytes are a single run in the file and were not joined into a new
            // buffer, so the range checks below apply.
            EXPECT_EQ(owned, nullptr);
            EXPECT_GE(data, file);
            EXPECT_LE(data + length, file + bytes.size());
        }
    }
    ZFree(tree);
}
