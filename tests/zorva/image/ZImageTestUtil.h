// Helpers of the image tests: fixtures, digests of decoded pixels, temporary
// files and the reference tools.
#pragma once

#include "ZBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zimage {

// A committed fixture from tests/zorva/image/data.
std::string Fixture(const std::string& name);
std::string FixturePath(const std::string& name);

struct ManifestEntry {
    std::string name;
    int32_t width, height;
    std::string sha256;
};
std::vector<ManifestEntry> Manifest();

std::string Sha256Hex(const ZBytes& bytes);
std::string Sha256Hex(const std::string& bytes);
ZBytes Bytes(const std::string& s);
std::string String(const ZBytes& b);

// A file under a fresh private temporary folder (removed at exit).
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const std::string& data);

// Runs a shell command; the test fails when it exits non-zero.
std::string Tool(const std::string& command, const std::string& input = "");
// Debian's python3 on a script; fails the test on a non-zero exit.
std::string Python(const std::string& script, const std::string& input = "");

// RGBA of any netpbm image (P5, P6, P7): 16-bit samples keep the high byte,
// smaller maxvals scale to 255.
bool NetpbmToRgba(const std::string& data, int32_t* width, int32_t* height, std::string* rgba);

// Little-endian and big-endian writers for hand-made files.
void PutLe16(std::string& s, uint32_t v);
void PutLe32(std::string& s, uint32_t v);
void PutBe16(std::string& s, uint32_t v);
void PutBe32(std::string& s, uint32_t v);

} // namespace zimage

namespace zimage {

// PNG pieces for hand-made files: a chunk with its CRC, a zlib stream of
// stored blocks, and a whole file from already filtered image data.
std::string PngChunk(const char* type, const std::string& data);
std::string ZlibStored(const std::string& raw);
std::string PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                      uint8_t interlace);
// Signature, IHDR, `before` (extra chunks), one IDAT of `filtered`, IEND.
std::string MakePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    uint8_t interlace, const std::string& filtered, const std::string& before = "");

} // namespace zimage

namespace zimage {

// One malformed input and the error its Parse must report.
struct ParseError {
    const char* what;
    std::string bytes;
    int32_t code;
    const char* message;
};

// Each input fails to parse with its code and message and leaves the object unloaded.
template <class File>
void ExpectParseErrors(const std::vector<ParseError>& cases) {
    for (const ParseError& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        EXPECT_FALSE(
            f.Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size())));
        EXPECT_EQ(f.ErrorCode(), c.code);
        EXPECT_STREQ(f.ErrorText().CStr(), c.message);
        EXPECT_FALSE(f.IsLoaded());
    }
}

} // namespace zimage
