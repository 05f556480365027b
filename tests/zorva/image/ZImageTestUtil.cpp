/*
 * Supplies the image tests with fixtures, temporary files, outside tools and hand-built PNG data.
 * Failures in reading a fixture or running a tool are reported through EXPECT, so the helper still
 * returns what it has and the test goes on. NetpbmToRgba turns the output of reference decoders
 * into plain RGBA for comparison. The Put functions append integers to a string, and the PNG
 * builders stack on them: PngChunk frames data, ZlibStored wraps it without compression, and
 * MakePng joins both into a whole file.
 */
#include "ZImageTestUtil.h"

#include "ZSha256.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zimage {

std::string FixturePath(const std::string& name) {
    return ztest::SourceDir() + "/tests/zorva/image/data/" + name;
}

std::string Fixture(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(FixturePath(name), &s)) << name;
    return s;
}

// Reads entries of four fields split by white space, so a name cannot contain a space. Reading
// ends at the first entry that is incomplete or has a size that is not a number.
std::vector<ManifestEntry> Manifest() {
    std::vector<ManifestEntry> out;
    std::istringstream in(Fixture("manifest.txt"));
    ManifestEntry e;
    while (in >> e.name >> e.width >> e.height >> e.sha256)
        out.push_back(e);
    return out;
}

std::string Sha256Hex(const std::string& bytes) {
    uint8_t digest[32];
    ZSha256::Hash(bytes.data(), int32_t(bytes.size()), digest);
    return ztest::ToHex(digest, 32);
}

std::string Sha256Hex(const ZBytes& bytes) {
    return Sha256Hex(String(bytes));
}

ZBytes Bytes(const std::string& s) {
    return ZBytes::FromData(s.data(), uint32_t(s.size()));
}

// A size of zero or below gives an empty string.
std::string String(const ZBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()),
                       size_t(b.Size() > 0 ? b.Size() : 0));
}

std::string TempPath(const std::string& name) {
    // Made on the first call and shared by the whole process, so the same name gives the same path
    // each time. If mkdtemp fails, files go straight into /tmp.
    static std::string folder = [] {
        char templ[] = "/tmp/zimage-test-XXXXXX";
        std::string made = mkdtemp(templ) ? templ : "/tmp";
        return made;
    }();
    return folder + "/" + name;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

std::string Tool(const std::string& command, const std::string& input) {
    // Starts as a failure, so the check below passes only when an exit code of 0 was really
    // stored.
    int code = -1;
    std::string out = ztest::RunCommand(command, input, &code);
    EXPECT_EQ(code, 0) << command;
    return out;
}

std::string Python(const std::string& script, const std::string& input) {
    int code = -1;
    std::string out = ztest::RunPython(script, input, &code);
    EXPECT_EQ(code, 0) << script.substr(0, 200);
    return out;
}

namespace {

// The next header token of a PNM file.
bool Token(const std::string& d, size_t* at, std::string* out) {
    // Skips white space and comments, which run from # to the end of the line. The newline itself
    // is then skipped as white space.
    while (*at < d.size() && (isspace(uint8_t(d[*at])) || d[*at] == '#')) {
        if (d[*at] == '#')
            while (*at < d.size() && d[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    size_t start = *at;
    // Stops on the white space after the token without consuming it; the caller relies on this to
    // find the start of the samples.
    while (*at < d.size() && !isspace(uint8_t(d[*at])))
        ++*at;
    *out = d.substr(start, *at - start);
    return !out->empty();
}

} // namespace

// Reads P5, P6 and P7 (PAM) data, with one to four channels of 8 or 16 bits, into 8-bit RGBA.
// Returns false for another magic, an incomplete header or too few sample bytes.
bool NetpbmToRgba(const std::string& d, int32_t* width, int32_t* height, std::string* rgba) {
    int32_t depth = 0, maxval = 0;
    size_t at = 2;
    std::string magic = d.substr(0, 2), t;
    if (magic == "P7") {
        size_t end = d.find("ENDHDR\n");
        if (end == std::string::npos) return false;
        std::istringstream head(d.substr(3, end - 3));
        std::string key, value;
        while (head >> key) {
            if (key == "TUPLTYPE") {
                // The rest of the line is the value, read whole so that it cannot be taken for the
                // next key.
                std::getline(head, value);
                continue;
            }
            head >> value;
            if (key == "WIDTH") *width = std::stoi(value);
            if (key == "HEIGHT") *height = std::stoi(value);
            if (key == "DEPTH") depth = std::stoi(value);
            if (key == "MAXVAL") maxval = std::stoi(value);
        }
        at = end + 7;
    } else if (magic == "P5" || magic == "P6") {
        std::string w, h, m;
        if (!Token(d, &at, &w) || !Token(d, &at, &h) || !Token(d, &at, &m)) return false;
        *width = std::stoi(w);
        *height = std::stoi(h);
        maxval = std::stoi(m);
        depth = magic == "P6" ? 3 : 1;
        // Exactly one white space byte separates the header from the samples. Skipping more could
        // swallow samples that happen to look like white space.
        at++;
    } else {
        return false;
    }
    int32_t size = maxval > 255 ? 2 : 1;
    int64_t pixels = int64_t(*width) * *height;
    if (d.size() < at + size_t(pixels * depth * size)) return false;
    rgba->assign(size_t(pixels * 4), '\0');
    auto sample = [&](int64_t i) -> uint8_t {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d.data() + at) + i * size;
        // 16-bit samples are big-endian, so the first byte is the high one and serves as the 8-bit
        // value. Smaller ranges are stretched: with maxval 15 a sample of 7 becomes 7 * 255 / 15 =
        // 119.
        return size == 2 ? p[0] : uint8_t(p[0] * 255 / maxval);
    };
    for (int64_t i = 0; i < pixels; i++) {
        uint8_t* o = reinterpret_cast<uint8_t*>(&(*rgba)[size_t(4 * i)]);
        int64_t s = i * depth;
        // One or two channels are grey, the second being alpha. Without an alpha channel the pixel
        // is opaque.
        if (depth <= 2) {
            o[0] = o[1] = o[2] = sample(s);
            o[3] = depth == 2 ? sample(s + 1) : 255;
        } else {
            o[0] = sample(s);
            o[1] = sample(s + 1);
            o[2] = sample(s + 2);
            o[3] = depth == 4 ? sample(s + 3) : 255;
        }
    }
    return true;
}

void PutLe16(std::string& s, uint32_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}
// Low half first: 0x11223344 is stored as 44 33 22 11.
void PutLe32(std::string& s, uint32_t v) {
    PutLe16(s, v);
    PutLe16(s, v >> 16);
}
void PutBe16(std::string& s, uint32_t v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
void PutBe32(std::string& s, uint32_t v) {
    PutBe16(s, v >> 16);
    PutBe16(s, v);
}

} // namespace zimage

#include "ZChecksum.h"

namespace zimage {

// The length counts the data alone, while the CRC covers the type and the data. An empty chunk
// such as IEND still has both fields.
std::string PngChunk(const char* type, const std::string& data) {
    std::string s;
    PutBe32(s, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    s += body;
    PutBe32(s, ZCrc32(body.data(), int32_t(body.size()), 0));
    return s;
}

std::string ZlibStored(const std::string& raw) {
    // The two header bytes read as one big-endian number must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    std::string s = "\x78\x01";
    size_t at = 0;
    // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465.
    // The test at the end lets empty input still write the one final block that the format needs.
    do {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        s.push_back(at + n == raw.size() ? 1 : 0);
        PutLe16(s, uint32_t(n));
        // The length is repeated with its bits inverted: 5 is followed by 0xFFFA.
        PutLe16(s, uint32_t(~n & 0xFFFF));
        s.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // The checksum is over the uncompressed bytes and is big-endian, unlike the block lengths.
    PutBe32(s, ZAdler32(raw.data(), int32_t(raw.size()), 1));
    return s;
}

std::string PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                      uint8_t interlace) {
    std::string ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    // The two zeros are the compression and filter methods, for which PNG defines no other value.
    // With them IHDR has its fixed 13 bytes.
    ihdr += std::string{char(depth), char(colourType), 0, 0, char(interlace)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
}

// filtered must already carry the filter byte in front of each row, and nothing here checks its
// length against the dimensions. before is inserted as it is between IHDR and IDAT, so it should
// consist of complete chunks.
std::string MakePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    uint8_t interlace, const std::string& filtered, const std::string& before) {
    return PngHeader(width, height, depth, colourType, interlace) + before +
           PngChunk("IDAT", ZlibStored(filtered)) + PngChunk("IEND", "");
}

} // namespace zimage
