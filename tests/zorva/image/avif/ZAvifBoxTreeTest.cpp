// Hand-made box trees: Parse's errors, the brand test, the header summary's
// size, depth and alpha rules, capacities, and malformed boxes (truncated,
// huge sizes, extents past the file or overlapping, reference loops).
#include "ZAvifBoxTree.h"
#include "ZAlloc.h"
#include "ZAvifBrand.h"
#include "ZAvifFile.h"
#include "ZAvifTestFiles.h"
#include "ZImageTestUtil.h"
#include "ZVarMap.h"

#include <gtest/gtest.h>

using namespace zavif;

namespace {

const uint8_t* U(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Each shifted byte goes through uint8_t first, so 0x80 and above is not sign-extended, and is
// widened to size_t, so the top byte cannot reach an int's sign bit.
size_t BigEndian32(const std::string& s, size_t at) {
    return size_t(uint8_t(s[at])) << 24 | size_t(uint8_t(s[at + 1])) << 16 |
           size_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

bool ReadHeader(const std::string& file, ZAvifHeader* h) {
    return ZAvifReadHeader(U(file), int64_t(file.size()), h);
}

// The box tree of a file, freed with the object.
struct Tree {
    ZAvifBoxTree* t = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    bool ok = false;
    explicit Tree(const std::string& file, bool wide = false) {
        ok = ZAvifParseBoxes(U(file), int64_t(file.size()), t, wide);
    }
    ~Tree() { ZFree(t); }
    // The item's bytes as a string; false when ZAvifItemData refuses.
    bool Data(const std::string& file, uint32_t id, std::string* out) {
        const uint8_t* data = nullptr;
        int64_t length = 0;
        uint8_t* owned = nullptr;
        if (!ZAvifItemData(t, U(file), int64_t(file.size()), ZAvifFindItem(t, id), &data, &length,
                           &owned))
            return false;
        // The bytes are copied out before owned is freed, since data may point into it.
        out->assign(reinterpret_cast<const char*>(data), size_t(length));
        ZFree(owned);
        return true;
    }
};

// iloc version 0 with 8-byte offsets and lengths.
std::string Iloc64(uint32_t id, const std::vector<std::pair<uint64_t, uint64_t>>& extents) {
    // 0x88 packs an offset size and a length size of 8; the 0x00 gives a base offset of size 0, so
    // no base field is written and extents count from the start of the file. The braces keep the
    // zero byte, which a string literal would end at.
    std::string p = std::string{char(0x88), 0x00} + Be16(1) + Be16(id) + Be16(0) +
                    Be16(uint32_t(extents.size()));
    for (const auto& [offset, length] : extents)
        p += Be64(offset) + Be64(length);
    return FullBox("iloc", 0, 0, p);
}

} // namespace

// Wrong-format errors come from the size and brand checks, damaged ones from the box tree, so a
// file meant to reach kTree has to keep a good type box.
TEST(ZAvifBoxTree, ParseErrors) {
    const char* kSize = "not AVIF (invalid buffer size or NULL)";
    const char* kBrand = "not AVIF (ftyp brand mismatch)";
    const char* kTree = "AVIF box tree parse failed (meta/iprp/ipco/ispe)";
    Pieces heif;
    heif.ftyp = Ftyp("mif1", {"mif1", "miaf"});
    Pieces noIspe;
    noIspe.properties = {Av1C(8, false)};
    Pieces zeroWidth;
    zeroWidth.properties = {Ispe(0, 48)};
    Pieces huge;
    // 65536 x 4097 is 268500992, one row of 65536 over the limit; 65536 x 4096 would be exactly
    // 2^28.
    huge.properties = {Ispe(65536, 4097)}; // above 2^28 pixels
    std::string ftyp64 = Pieces().File();
    // A 32-bit size of 1 says that a 64-bit size follows the type. Only the size field changes, so
    // the brand is still in its usual place, yet the answer expected is a brand mismatch.
    ftyp64.replace(0, 4, Be32(1));
    std::string whole = Pieces().File();
    std::string noMeta = Pieces().ftyp + Box("mdat", "x");
    zimage::ExpectParseErrors<ZAvifFile>({
        {"15 bytes", whole.substr(0, 15), kZImageWrongFormat, kSize},
        {"only HEIF brands", heif.File(), kZImageWrongFormat, kBrand},
        {"type box with a 64-bit size", ftyp64, kZImageWrongFormat, kBrand},
        {"no meta", noMeta, kZImageDamaged, kTree},
        {"no ispe", noIspe.File(), kZImageDamaged, kTree},
        {"zero width", zeroWidth.File(), kZImageDamaged, kTree},
        {"over the pixel limit", huge.File(), kZImageDamaged, kTree},
        {"meta cut short", whole.substr(0, whole.size() / 2), kZImageDamaged, kTree},
    });
    ZAvifFile f;
    EXPECT_FALSE(f.Parse(nullptr, 100));
    EXPECT_STREQ(f.ErrorText().CStr(), kSize);
}

TEST(ZAvifBoxTree, ParseKeepsTheFileAndDescribesIt) {
    Pieces p;
    p.ftyp = Ftyp("avis", {"avis", "msf1"});
    p.properties = {Ispe(64, 48), Av1C(10, true)};
    std::string file = p.File();
    ZAvifFile f;
    ASSERT_TRUE(f.Parse(U(file), int32_t(file.size())));
    EXPECT_EQ(zimage::String(f.Serialize()), file);
    ZVarMap* map = f.Describe();
    ASSERT_NE(map, nullptr);
    const struct {
        int32_t key, tag;
        uint64_t value;
    } entries[] = {{1, kZVarUInt32, 64}, {2, kZVarUInt32, 48}, {3, kZVarUInt8, 10},
                   {4, kZVarUInt8, 1},   {5, kZVarUInt8, 0},   {6, kZVarUInt8, 1}};
    EXPECT_EQ(map->Count(), 7);
    for (const auto& e : entries) {
        EXPECT_EQ(map->Get(e.key).tag, e.tag) << e.key;
        EXPECT_EQ(map->Get(e.key).u, e.value) << e.key;
    }
    // The kept file itself, shared.
    EXPECT_EQ(map->Get(7).tag, kZVarBytes);
    EXPECT_EQ(map->Get(7).p, f.Serialize().Data());
    map->Release();
    // Parsing its own kept bytes again works; a failure resets the object.
    ZBytes kept = f.Serialize();
    EXPECT_TRUE(f.Parse(kept.Data(), int32_t(kept.Size())));
    // 12 bytes are too few for the size check, and the failure must also clear the width of 64 and
    // the bytes left from the good parse.
    EXPECT_FALSE(f.Parse(U(file), 12));
    EXPECT_EQ(f.Width(), 0u);
    EXPECT_EQ(f.Serialize().Size(), 0);
}

TEST(ZAvifBoxTree, Brands) {
    struct Case {
        const char* what;
        std::string bytes;
        bool avif, heif;
    };
    std::string tail(8, '\0');
    // A size field past the file: the brands are searched to the file's end.
    std::string longBox = Be32(0xffff) + "ftyp" + "mif1" + Be32(0) + "miafavif";
    // "major avif" names no other brand, so avif itself counts as a HEIF brand. In "minor version
    // is no brand" the bytes avif sit where the minor version goes. longBox is 24 bytes but claims
    // 65535, and its avif is the last four bytes. The 64-bit case has avif at offset 8, where a
    // plain type box keeps its major brand, so a reader that ignored the size of 1 would accept
    // it.
    const Case cases[] = {
        {"major avif", Ftyp("avif", {}) + tail, true, true},
        {"compatible avis", Ftyp("mif1", {"miaf", "avis"}), true, true},
        {"heic only", Ftyp("heic", {"mif1"}) + tail, false, true},
        {"minor version is no brand", Box("ftyp", "mif1avif") + tail, false, true},
        {"size past the file", longBox, true, true},
        {"64-bit size", Be32(1) + "ftypavif" + Be32(0) + Be64(24), false, false},
        {"not a type box", Box("free", "avifavif") + tail, false, false},
        {"15 bytes", (Ftyp("avif", {}) + tail).substr(0, 15), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZAvifHasAvifBrand(U(c.bytes), int64_t(c.bytes.size())), c.avif);
        EXPECT_EQ(ZAvifHasHeifBrand(U(c.bytes), int64_t(c.bytes.size())), c.heif);
        EXPECT_EQ(ZAvifFile().SniffBytes(U(c.bytes), int32_t(c.bytes.size())), c.avif);
    }
}

TEST(ZAvifBoxTree, HeaderSummary) {
    struct Case {
        const char* what;
        std::vector<std::string> properties;
        // Indices into properties counted from 1, as ipma stores them; {1, 2} names the first two.
        std::vector<int> associated; // of item 1
        uint32_t width, height;
        int depth, mono;
    };
    // A clap is floored to whole pixels: 81/2 by 61/2 gives 40 x 30. It is dropped as a whole when
    // it is wider than the picture (65 against 64) or has a zero denominator, even in an offset.
    // Rotation comes after cropping, so 64 x 48 cut to 40 x 30 and turned by irot 3 shows 30 x 40.
    // Without an av1C, a pixi of one 10-bit channel gives depth 10 and monochrome.
    const Case cases[] = {
        {"ispe and av1C", {Ispe(64, 48), Av1C(8, false)}, {1, 2}, 64, 48, 8, 0},
        {"12-bit monochrome", {Ispe(64, 48), Av1C(12, true)}, {1, 2}, 64, 48, 12, 1},
        {"ispe of the table when the item has none",
         {Ispe(30, 20), Av1C(10, false)},
         {2},
         30,
         20,
         10,
         0},
        {"clap crops", {Ispe(64, 48), Clap(40, 1, 30, 1, 0, 1, 0, 1)}, {1, 2}, 40, 30, 8, 0},
        {"clap in halves", {Ispe(64, 48), Clap(81, 2, 61, 2, 0, 1, 0, 1)}, {1, 2}, 40, 30, 8, 0},
        {"clap wider than the picture",
         {Ispe(64, 48), Clap(65, 1, 30, 1, 0, 1, 0, 1)},
         {1, 2},
         64,
         48,
         8,
         0},
        {"clap with a zero denominator",
         {Ispe(64, 48), Clap(40, 1, 30, 1, 0, 0, 0, 1)},
         {1, 2},
         64,
         48,
         8,
         0},
        {"irot 1 swaps", {Ispe(64, 48), Irot(1)}, {1, 2}, 48, 64, 8, 0},
        {"irot 2 keeps", {Ispe(64, 48), Irot(2)}, {1, 2}, 64, 48, 8, 0},
        {"clap then irot 3",
         {Ispe(64, 48), Clap(40, 1, 30, 1, 0, 1, 0, 1), Irot(3)},
         {1, 2, 3},
         30,
         40,
         8,
         0},
        {"no av1C: pixi",
         {Ispe(8, 8), FullBox("pixi", 0, 0, std::string{1, 10})},
         {1, 2},
         8,
         8,
         10,
         1},
        {"no av1C, no pixi: 8 bits", {Ispe(8, 8)}, {1}, 8, 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces p;
        p.properties = c.properties;
        p.ipma = Ipma({{1, c.associated}});
        ZAvifHeader h;
        ASSERT_TRUE(ReadHeader(p.File(), &h));
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bitDepth, c.depth);
        EXPECT_EQ(h.monochrome, c.mono);
    }
}

TEST(ZAvifBoxTree, AlphaFromAuxiliaryReferences) {
    const char* kAlpha = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
    const char* kDepth = "urn:mpeg:hevc:2015:auxid:2";
    struct Case {
        const char* what;
        const char* urn; // of item 2's auxC, or null
        uint32_t to;     // auxl from 2 to this item
        bool alpha;      // of the box tree
        bool summary;    // of the header: any alpha auxC counts too
    };
    // The tree wants an alpha item that refers to item 1, so the two answers part on "reference to
    // another item": auxl points at 3, the tree says no and the summary yes. A missing auxC leaves
    // the reference alone to decide, while one naming depth cancels it.
    const Case cases[] = {
        {"alpha auxC", kAlpha, 1, true, true},
        {"HEVC alpha name", "urn:mpeg:hevc:2015:auxid:1", 1, true, true},
        {"depth auxC", kDepth, 1, false, false},
        {"no auxC keeps the reference", nullptr, 1, true, true},
        {"reference to another item", kAlpha, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces p;
        p.iinf = Iinf({Infe(1, "av01"), Infe(2, "av01")});
        p.properties = {Ispe(64, 48), Av1C(8, false)};
        if (c.urn) p.properties.push_back(AuxC(c.urn));
        // The auxC, when there is one, is property 3 and belongs to item 2 alone; otherwise index
        // 3 would name nothing, so item 2 gets only the ispe.
        p.ipma = c.urn ? Ipma({{1, {1, 2}}, {2, {1, 3}}}) : Ipma({{1, {1, 2}}, {2, {1}}});
        p.iref = FullBox("iref", 0, 0, IrefEntry("auxl", 2, {c.to}));
        Tree t(p.File());
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.t->hasAlpha != 0, c.alpha);
        ZAvifHeader h;
        ASSERT_TRUE(ReadHeader(p.File(), &h));
        EXPECT_EQ(h.hasAlpha != 0, c.summary);
    }
}

TEST(ZAvifBoxTree, CapacitiesDropWhatIsPastThem) {
    // 130 properties: 128 kept; an association naming 129 finds nothing.
    Pieces p;
    // Irot(0) fills indices 1 to 127, which puts the three ispe boxes at 128, 129 and 130.
    p.properties.assign(127, Irot(0));
    p.properties.push_back(Ispe(20, 10));
    p.properties.push_back(Ispe(30, 10));
    p.properties.push_back(Ispe(40, 10));
    // One entry for item 1 with two associations, 129 before 128. A 7-bit index stops at 127,
    // hence the 16-bit form that flag 1 selects.
    std::string ipma = Be32(1) + Be16(1) + std::string(1, 2) + Be16(129) + Be16(128);
    p.ipma = FullBox("ipma", 0, 1, ipma); // 16-bit indices
    Tree t(p.File());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.t->propertyCount, 128u);
    ZAvifHeader h;
    ASSERT_TRUE(ReadHeader(p.File(), &h));
    // 129 is named first and would give 30 had it been kept; 128 is the last one stored and gives
    // 20.
    EXPECT_EQ(h.width, 20u);
    // 17 extents and 17 associations: 16 of each kept.
    Pieces q;
    std::vector<std::pair<uint32_t, uint32_t>> extents(17, {0, 1});
    q.iloc = Iloc({{1, extents}});
    q.ipma = Ipma({{1, std::vector<int>(17, 1)}});
    Tree u(q.File());
    ASSERT_TRUE(u.ok);
    const ZAvifItem* item = ZAvifFindItem(u.t, 1);
    EXPECT_EQ(item->extentCount, 16u);
    EXPECT_EQ(item->propertyCount, 16u);
    // 300 items named by iinf: 256 kept.
    std::vector<std::string> infes;
    for (uint32_t id = 1; id <= 300; id++)
        infes.push_back(Infe(id, "av01"));
    Pieces r;
    r.iinf = Iinf(infes);
    Tree v(r.File());
    EXPECT_EQ(v.t->itemCount, 256u);
}

TEST(ZAvifBoxTree, ItemData) {
    using Extents = std::vector<std::pair<uint64_t, uint64_t>>;
    // 2^64 - 1, both an offset to test and a mark that the lambda below leaves unshifted.
    const uint64_t kTop = ~uint64_t(0);
    enum Form { kNone, kIloc32, kIloc64, kBadFieldSize };
    struct Case {
        const char* what;
        Form form;
        Extents extents; // offsets from the mdat payload, unless absolute
        bool absolute;
        bool ok;
        std::string data;
    };
    // The payload ends the file, so running past its 10 bytes means running past the file. A
    // length of 0 means "to the end" only for a lone extent: {7, 0} gives 789, while {5, 0} after
    // {0, 2} adds nothing. The wrapping sums look small in 64 bits: 8 + (2^64 - 5) becomes 3, and
    // (2^64 - 3) + 4 and (2^64 - 1) + 2 both become 1, so comparing offset + length with the file
    // size would not catch them.
    const Case cases[] = {
        {"one extent", kIloc32, {{2, 3}}, false, true, "234"},
        {"length 0 runs to the end", kIloc32, {{7, 0}}, false, true, "789"},
        {"extents in order", kIloc32, {{8, 2}, {0, 2}}, false, true, "8901"},
        {"overlapping extents", kIloc32, {{0, 4}, {2, 4}}, false, true, "01232345"},
        {"zero-length extent adds nothing", kIloc32, {{0, 2}, {5, 0}}, false, true, "01"},
        {"no location: the mdat", kNone, {}, false, true, "0123456789"},
        {"bad field size: nothing read", kBadFieldSize, {}, false, true, "0123456789"},
        {"extent past the file", kIloc32, {{8, 3}}, false, false, ""},
        {"offset at the end", kIloc32, {{10, 0}}, false, false, ""},
        {"second extent past the file", kIloc32, {{0, 2}, {9, 2}}, false, false, ""},
        {"all extents empty", kIloc32, {{10, 0}, {10, 0}}, false, false, ""},
        {"offset + length wraps 64 bits", kIloc64, {{8, kTop - 4}}, true, false, ""},
        {"offset near 2^64", kIloc64, {{kTop - 2, 4}}, true, false, ""},
        {"several extents, one wrapping", kIloc64, {{0, 2}, {kTop, 2}}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The iloc's size does not depend on the offsets: build once to
        // find the mdat payload, then again with the offsets placed.
        auto iloc = [&](uint64_t at) {
            Extents e = c.extents;
            for (auto& [offset, length] : e)
                if (!c.absolute && offset != kTop) offset += at;
            if (c.form == kIloc64) return Iloc64(1, e);
            std::vector<std::pair<uint32_t, uint32_t>> narrow;
            for (auto& [offset, length] : e)
                narrow.push_back({uint32_t(offset), uint32_t(length)});
            if (c.form == kIloc32) return Iloc({{1, narrow}});
            // 0x44 means 4-byte offsets and lengths, 0x22 means 2-byte ones, where the format
            // allows 0, 4 or 8. With kNone the item count is 0, so what follows it is not an
            // entry. With kBadFieldSize the entry names one byte at offset 0, but the whole mdat
            // is expected, so the entry must be ignored.
            std::string sizes = c.form == kNone ? std::string{0x44, 0} : std::string{0x22, 0};
            return FullBox("iloc", 0, 0,
                           sizes + Be16(c.form == kNone ? 0 : 1) + Be16(1) + Be16(0) + Be16(1) +
                               Be16(0) + Be16(1));
        };
        Pieces p;
        p.mdatPayload = "0123456789";
        p.iloc = iloc(0);
        // The mdat payload is the last thing in the file, so the file's size less 10 is where it
        // starts.
        p.iloc = iloc(p.File().size() - p.mdatPayload.size());
        std::string file = p.File();
        Tree t(file);
        // Bad extents do not fail the parse; they are refused when the item's bytes are asked for.
        ASSERT_TRUE(t.ok);
        std::string data;
        EXPECT_EQ(t.Data(file, 1, &data), c.ok);
        if (c.ok) {
            EXPECT_EQ(data, c.data);
        }
    }
}

TEST(ZAvifBoxTree, MalformedBoxes) {
    Pieces p;
    const std::string good = p.File();
    const size_t metaAt = p.ftyp.size();
    struct Case {
        const char* what;
        std::string bytes;
        bool header;
    };
    std::vector<Case> cases;
    auto withMetaSize = [&](const std::string& size) {
        std::string s = good;
        return s.replace(metaAt, 4, size);
    };
    cases.push_back({"box of 4 GiB before meta",
                     p.ftyp + Be32(0xffffffff) + "free" + good.substr(metaAt), false});
    // The 8-byte header of the old meta is skipped and a 16-byte one written, with the children
    // unchanged behind it. 2^63 is one more than an int64_t holds.
    cases.push_back({"meta with a 64-bit size of 2^63",
                     good.substr(0, metaAt) + Be32(1) + "meta" + Be64(uint64_t(1) << 63) +
                         good.substr(metaAt + 8),
                     false});
    // Adding the box's start to 2^64 - 1 wraps to one less than the start, so an end worked out
    // that way would seem to lie inside the file.
    cases.push_back(
        {"meta with a 64-bit size of 2^64 - 1",
         good.substr(0, metaAt) + Be32(1) + "meta" + Be64(~uint64_t(0)) + good.substr(metaAt + 8),
         false});
    cases.push_back({"meta smaller than its header", withMetaSize(Be32(4)), false});
    // Size 0 is legal for a last box; here the mdat behind meta then falls inside it, and the
    // summary still succeeds.
    cases.push_back({"meta of size 0 runs to the end", withMetaSize(Be32(0)), true});
    Pieces hugeChild;
    hugeChild.properties = {Be32(0xfffffff0) + "ispe"};
    cases.push_back({"property past its box", hugeChild.File(), false});
    Pieces shortIspe;
    // Holds the width and no height, 4 bytes where 8 are needed.
    shortIspe.properties = {FullBox("ispe", 0, 0, Be32(64))};
    cases.push_back({"ispe too short", shortIspe.File(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZAvifHeader h;
        EXPECT_EQ(ReadHeader(c.bytes, &h), c.header);
    }

    // Every prefix of a real file: the summary succeeds exactly when the
    // whole meta box is there.
    const std::string real = zimage::Fixture("avif/alpha8_444_aom.avif");
    // The type box of this fixture is 32 bytes long, so meta's size field is at 32 and its type at
    // 36, which the next line checks.
    size_t metaEnd = 32 + BigEndian32(real, 32);
    ASSERT_EQ(real.substr(36, 4), "meta");
    for (size_t n = 0; n <= real.size(); n++) {
        ZAvifHeader h;
        ASSERT_EQ(ZAvifReadHeader(U(real), int64_t(n), &h), n >= metaEnd) << n;
    }
}

// References that point back at their own item end neither the parse nor
// the decode in a loop.
TEST(ZAvifBoxTree, ReferenceLoops) {
    // Version 0, flags 0 (16-bit sizes), then rows and columns stored less one, so two zeros mean
    // 1 x 1.
    std::string grid = std::string{0, 0, 0, 0} + Be16(64) + Be16(48); // 1 x 1, 64 x 48
    struct Case {
        const char* what;
        std::string iref;
    };
    // Each entry goes from the second argument to the ids in the list. The second case needs two
    // steps to come back to item 1, so checking only for an item that names itself would not catch
    // it.
    const Case cases[] = {
        {"grid made of itself", IrefEntry("dimg", 1, {1})},
        {"grids of each other", IrefEntry("dimg", 1, {2}) + IrefEntry("dimg", 2, {1})},
        {"its own alpha", IrefEntry("auxl", 1, {1})},
        {"its own premultiplied alpha", IrefEntry("auxl", 1, {1}) + IrefEntry("prem", 1, {1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces p;
        p.iinf = Iinf({Infe(1, "grid"), Infe(2, "grid")});
        p.iref = FullBox("iref", 0, 0, c.iref);
        p.mdatPayload = grid;
        std::string file = p.File();
        ZAvifHeader h;
        EXPECT_TRUE(ReadHeader(file, &h));
        ZBytes px;
        // Set to -1 so that the zeros below show that a failed decode writes both sizes.
        int32_t w = -1, hh = -1;
        EXPECT_FALSE(ZAvifDecode(U(file), int64_t(file.size()), &px, &w, &hh));
        EXPECT_EQ(w, 0);
        EXPECT_EQ(hh, 0);
    }
}
