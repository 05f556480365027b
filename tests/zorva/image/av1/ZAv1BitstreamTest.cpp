// OBU framing and the refusals of the OBU loop, on hand-made bytes and on
// the committed aomenc streams with one field changed.
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1Obu.h"
#include "ZAv1TestUtil.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zav1test;

namespace {

const uint8_t* U(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Bits most significant first.
struct BitWriter {
    std::string bytes;
    int bits = 0;
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() = char(bytes.back() | (0x80 >> (bits % 8)));
            bits++;
        }
    }
    std::string Trailing() {
        Put(1, 1);
        while (bits % 8)
            Put(0, 1);
        return bytes;
    }
};

// A reduced still-picture sequence header (profile 0, 8-bit 4:2:0) of the
// given maximum frame size.
std::string SequenceHeader(int widthBits, uint32_t width, int heightBits, uint32_t height) {
    BitWriter w;
    w.Put(0, 3); // seq_profile
    w.Put(1, 1); // still_picture
    w.Put(1, 1); // reduced_still_picture_header
    w.Put(0, 5); // seq_level_idx
    w.Put(widthBits - 1, 4);
    w.Put(heightBits - 1, 4);
    w.Put(width - 1, widthBits);
    w.Put(height - 1, heightBits);
    w.Put(0, 3); // 128x128, filter intra, intra edge
    w.Put(0, 3); // superres, cdef, restoration
    w.Put(0, 4); // high_bitdepth, mono_chrome, colour description, range
    w.Put(0, 2); // chroma_sample_position
    w.Put(0, 2); // separate_uv_delta_q, film grain
    return w.Trailing();
}

// A temporal delimiter, the sequence header and a frame OBU whose header
// asks for uniform tiles and is zero otherwise.
std::string StillStream(const std::string& seq) {
    return Obu(OBU_TEMPORAL_DELIMITER, "") + Obu(OBU_SEQUENCE_HEADER, seq) +
           Obu(OBU_FRAME, "\x10" + std::string(16, '\0'));
}

// The fixture's OBUs: type, offset of the payload, payload size.
struct ObuSpan {
    int type;
    size_t header, payload, size;
};
std::vector<ObuSpan> Obus(const std::string& s) {
    std::vector<ObuSpan> out;
    size_t at = 0;
    while (at < s.size()) {
        ZAv1ObuHeader h;
        if (!ZAv1ReadObuHeader(U(s) + at, int64_t(s.size() - at), &h)) break;
        out.push_back({h.obu_type, at, at + size_t(h.headerLength), size_t(h.obu_size)});
        at += size_t(h.headerLength) + h.obu_size;
    }
    return out;
}

// Bit position where the frame header of the stream's frame OBU ends.
int64_t FrameHeaderBits(const std::string& stream) {
    DecodeLook look = Decode(stream);
    ZAv1DecoderState s;
    memset(static_cast<void*>(&s), 0, sizeof(s));
    s.seq = look.header.seq;
    for (const ObuSpan& o : Obus(stream)) {
        if (o.type != OBU_FRAME) continue;
        ZAv1BitReader r;
        ZAv1BitReaderInit(&r, U(stream) + o.payload, int64_t(o.size));
        bool ok = ZAv1ParseFrameHeader(&s, &r);
        ZAv1ReleaseBuffers(&s);
        return ok ? r.position : -1;
    }
    return -1;
}

} // namespace

TEST(ZAv1Bitstream, Leb128) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t max;
        bool ok;
        uint64_t value;
        int32_t count;
    };
    const Case cases[] = {
        {"one byte", "\x05", 8, true, 5, 1},
        {"two bytes", "\x80\x01", 8, true, 128, 2},
        {"stops at the first low byte", std::string("\xff\x7f\x55", 3), 8, true, 16383, 2},
        {"runs out", "\x80\x80", 8, false, 0, 0},
        {"eight bytes allowed", std::string(7, '\x80') + "\x01", 8, true, uint64_t(1) << 49, 8},
        {"nine bytes past the OBU maximum", std::string(8, '\x80') + "\x01", 8, false, 0, 0},
        {"ten bytes, bit 63", std::string(9, '\x80') + "\x01", 10, true, uint64_t(1) << 63, 10},
        {"ten bytes, past 64 bits", std::string(9, '\x80') + "\x02", 10, false, 0, 0},
        {"empty", "", 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t value = 99;
        int32_t count = 99;
        EXPECT_EQ(ZAv1ReadLeb128(U(c.bytes), int64_t(c.bytes.size()), &value, &count, c.max), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(count, c.count);
        }
    }
}

TEST(ZAv1Bitstream, ObuHeader) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        int type, temporal, spatial;
        uint64_t size;
        int32_t headerLength;
    };
    const Case cases[] = {
        {"sequence header with size", std::string("\x0a\x02\xaa\xbb", 4), true, 1, 0, 0, 2, 2},
        {"no size field: the rest", std::string("\x30\x01\x02\x03", 4), true, 6, 0, 0, 3, 1},
        {"extension", std::string("\x36\x68\x01\xff", 4), true, 6, 3, 1, 1, 3},
        {"forbidden bit", std::string("\x8a\x00", 2), false, 0, 0, 0, 0, 0},
        {"extension byte missing", std::string("\x36", 1), false, 0, 0, 0, 0, 0},
        {"size past the buffer", std::string("\x0a\x05\x00", 3), false, 0, 0, 0, 0, 0},
        {"size above 2^31 - 1", std::string("\x0a\x80\x80\x80\x80\x08", 6), false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZAv1ObuHeader h;
        ASSERT_EQ(ZAv1ReadObuHeader(U(c.bytes), int64_t(c.bytes.size()), &h), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h.obu_type, c.type);
        EXPECT_EQ(h.temporal_id, c.temporal);
        EXPECT_EQ(h.spatial_id, c.spatial);
        EXPECT_EQ(h.obu_size, c.size);
        EXPECT_EQ(h.headerLength, c.headerLength);
    }
}

TEST(ZAv1Bitstream, MalformedStreamsAreRefused) {
    const std::string good = zimage::Fixture("av1/grey8_420.obu");
    const std::string full = zimage::Fixture("av1/grey8_full_hdr.obu");
    const std::string tiles = zimage::Fixture("av1/grey8_420_tiles4x2.obu");
    ASSERT_TRUE(Decode(good).ok);
    ASSERT_TRUE(Decode(full).ok);
    ASSERT_TRUE(Decode(tiles).ok);
    std::vector<ObuSpan> goodObus = Obus(good), fullObus = Obus(full), tileObus = Obus(tiles);
    ASSERT_EQ(goodObus.size(), 3u);
    ASSERT_EQ(fullObus.back().type, OBU_FRAME);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    std::string s = good;
    s[0] = char(s[0] | 0x80);
    cases.push_back({"forbidden bit", s});
    // The frame OBU's size written in nine LEB128 bytes.
    const ObuSpan& frame = goodObus[2];
    std::string longSize = good.substr(0, frame.header + 1) + std::string(8, '\x80') + "\x00" +
                           good.substr(frame.payload);
    longSize[frame.header + 1] = char(0x80 | frame.size);
    cases.push_back({"LEB128 size of nine bytes", longSize});
    cases.push_back({"OBU size past the payload", good.substr(0, good.size() - 1)});
    cases.push_back(
        {"no sequence header", good.substr(0, goodObus[1].header) + good.substr(frame.header)});
    // frame_type (bits 6-5 of the full header's first byte) set to INTER_FRAME.
    s = full;
    s[fullObus.back().payload] = char((s[fullObus.back().payload] & 0x9f) | 0x20);
    cases.push_back({"inter frame", s});
    s = full;
    s[fullObus.back().payload] = char(s[fullObus.back().payload] | 0x80);
    cases.push_back({"show_existing_frame", s});
    // The frame OBU without its one tile byte.
    s = good.substr(0, frame.header + 1) + char(frame.size - 1) +
        good.substr(frame.payload, frame.size - 1);
    cases.push_back({"frame OBU without tile data", s});
    // A one bit in the padding after the frame header.
    int64_t headerBits = FrameHeaderBits(good);
    ASSERT_GT(headerBits, 0);
    ASSERT_NE(headerBits % 8, 0);
    s = good;
    s[frame.payload + size_t(headerBits / 8)] |= 1;
    cases.push_back({"non-zero alignment bit", s});
    // The first tile's size field of a 4 x 2 tile frame pointing past the OBU.
    int64_t tileHeaderBits = FrameHeaderBits(tiles);
    ASSERT_GT(tileHeaderBits, 0);
    const ObuSpan& tileFrame = tileObus.back();
    size_t sizeField = tileFrame.payload + size_t((tileHeaderBits + 7) / 8) + 1;
    s = tiles;
    s[sizeField] = char(0xff);
    s[sizeField + 1] = char(0xff);
    cases.push_back({"tile size past the OBU", s});
    s = tiles;
    s[tileFrame.payload + size_t((tileHeaderBits + 7) / 8)] = char(0xff); // tg_start > tg_end
    cases.push_back({"tile group start after its end", s});
    cases.push_back({"only a temporal delimiter", Obu(OBU_TEMPORAL_DELIMITER, "")});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZAv1Image image;
        EXPECT_FALSE(ZAv1Decode(U(c.bytes), int64_t(c.bytes.size()), &image, nullptr, 0));
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.planes[0].Size(), 0);
    }
}

TEST(ZAv1Bitstream, FrameSizeLimits) {
    // The widest frame the syntax can code (16 bits of width) passes the
    // header; width x height is held against the pixel limit.
    int64_t saved = ZAv1MaxPixels;
    EXPECT_EQ(Decode(StillStream(SequenceHeader(16, 65536, 1, 1))).frameHeaders, 1);
    ZAv1MaxPixels = 65536;
    EXPECT_EQ(Decode(StillStream(SequenceHeader(16, 65536, 1, 1))).frameHeaders, 1);
    EXPECT_EQ(Decode(StillStream(SequenceHeader(16, 65536, 2, 2))).frameHeaders, 0);
    // Zero stands for 2^28.
    const std::string grey = zimage::Fixture("av1/grey8_420.obu"); // 64 x 48
    ZAv1MaxPixels = 64 * 48 - 1;
    EXPECT_FALSE(Decode(grey).ok);
    ZAv1MaxPixels = 64 * 48;
    EXPECT_TRUE(Decode(grey).ok);
    ZAv1MaxPixels = 0;
    EXPECT_TRUE(Decode(grey).ok);
    ZAv1MaxPixels = saved;
}

// A key frame that is not shown is still the result when the payload ends
// after it. The full-header stream's frame header is rewritten bit by bit:
// show_frame 0, then showable_frame and error_resilient_mode, and
// refresh_frame_flags, which only hidden key frames code.
TEST(ZAv1Bitstream, HiddenKeyFrameAtTheEndIsTheResult) {
    const std::string full = zimage::Fixture("av1/grey8_full_hdr.obu");
    DecodeLook shown = Decode(full);
    ASSERT_TRUE(shown.ok);
    const ZAv1DecoderState& h = shown.header;
    ASSERT_EQ(h.seq.reduced_still_picture_header, 0);
    ASSERT_EQ(h.seq.frame_id_numbers_present_flag, 0);
    ASSERT_EQ(h.seq.decoder_model_info_present_flag, 0);
    const ObuSpan frame = Obus(full).back();
    ASSERT_EQ(frame.type, OBU_FRAME);
    const int64_t headerBits = FrameHeaderBits(full);
    ASSERT_GT(headerBits, 0);
    const std::string payload = full.substr(frame.payload, frame.size);
    std::vector<int> bits;
    for (int64_t i = 0; i < headerBits; i++)
        bits.push_back((uint8_t(payload[size_t(i / 8)]) >> (7 - i % 8)) & 1);
    // show_existing_frame, frame_type (2 bits), show_frame.
    ASSERT_EQ(bits[0], 0);
    ASSERT_EQ(bits[3], 1);
    int64_t refreshAt = 4 + 1 + (h.seq.seq_force_screen_content_tools == 2) +
                        (h.allow_screen_content_tools && h.seq.seq_force_integer_mv == 2) + 1 +
                        h.seq.OrderHintBits;
    bits.insert(bits.begin() + refreshAt, 8, 1); // refresh_frame_flags 0xFF
    bits[3] = 0;
    bits.insert(bits.begin() + 4, {0, 1}); // showable_frame, error_resilient_mode
    BitWriter w;
    for (int b : bits)
        w.Put(uint32_t(b), 1);
    while (w.bits % 8)
        w.Put(0, 1);
    std::string hidden = full.substr(0, frame.header) +
                         Obu(OBU_FRAME, w.bytes + payload.substr(size_t((headerBits + 7) / 8)));
    DecodeLook look = Decode(hidden);
    ASSERT_EQ(look.frameHeaders, 1);
    EXPECT_EQ(look.header.show_frame, 0);
    EXPECT_TRUE(look.ok);
    EXPECT_EQ(look.image.width, 64);
    EXPECT_EQ(look.image.height, 48);
}

TEST(ZAv1Bitstream, ConfigurationObusSupplyTheSequenceHeader) {
    const std::string good = zimage::Fixture("av1/grey8_420.obu");
    std::vector<ObuSpan> obus = Obus(good);
    ASSERT_EQ(obus[1].type, OBU_SEQUENCE_HEADER);
    std::string config = good.substr(obus[1].header, obus[2].header - obus[1].header);
    std::string withoutSequence = good.substr(0, obus[1].header) + good.substr(obus[2].header);
    EXPECT_FALSE(Decode(withoutSequence).ok);
    DecodeLook look = Decode(withoutSequence, config);
    EXPECT_TRUE(look.ok);
    EXPECT_EQ(look.image.width, 64);
    // A malformed configuration OBU only ends the scan of the configuration.
    EXPECT_TRUE(Decode(good, "\x80").ok);
    // Film grain is read and dropped: the grain stream parses like the others.
    EXPECT_TRUE(Decode(zimage::Fixture("av1/grey8_grain.obu")).ok);
}

TEST(ZAv1Bitstream, ImageDescribesTheFrame) {
    DecodeLook look = Decode(zimage::Fixture("av1/grey10_422.obu"));
    ASSERT_TRUE(look.ok);
    const ZAv1Image& im = look.image;
    EXPECT_EQ(im.bitDepth, 10);
    EXPECT_EQ(im.subsamplingX, 1);
    EXPECT_EQ(im.subsamplingY, 0);
    EXPECT_EQ(im.planeWidth[1], (72 + 1) / 2);
    EXPECT_EQ(im.planeHeight[1], 40);
    EXPECT_EQ(im.planes[1].Size(), im.planeWidth[1] * im.planeHeight[1] * 2);
    DecodeLook mono = Decode(zimage::Fixture("av1/grey8_mono.obu"));
    ASSERT_TRUE(mono.ok);
    EXPECT_EQ(mono.image.monochrome, 1);
    EXPECT_EQ(mono.image.subsamplingX, 0);
    EXPECT_EQ(mono.image.planes[1].Size(), 0);
}
