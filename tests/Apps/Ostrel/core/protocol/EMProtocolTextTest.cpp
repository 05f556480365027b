/*
 * Checks how EMProtocol logs raw protocol bytes and detects control characters.
 * AppendTranscriptLines splits bytes at CR, LF or CR LF, masks the secret, shortens long lines and
 * appends each with its prefix; Lines runs it on an empty transcript.
 */
#include "EMProtocolText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Lines(const std::string& bytes, const char* secret = nullptr) {
    ZString transcript = ZString::FromCString("");
    EMProtocol::AppendTranscriptLines(transcript,
                                      "S: ", reinterpret_cast<const uint8_t*>(bytes.data()),
                                      int32_t(bytes.size()), secret);
    return std::string(transcript.CStr(), size_t(transcript.Length()));
}

TEST(EMProtocolTextTest, TranscriptLines) {
    // The length kept when a line is cut. Up to 240 characters stay whole; 241 become 180 and
    // "[+61 bytes]". Masking can lengthen a line past the limit: 236 + 8 = 244, so 64 are cut.
    std::string a180(180, 'a');
    struct Case {
        std::string bytes;
        const char* secret;
        std::string lines;
    } cases[] = {
        {"A\r\n", nullptr, "S: A\n"},
        {"A", nullptr, "S: A\n"},
        {"A\r\rB", nullptr, "S: A\nS: \nS: B\n"},
        {"A\n\nB", nullptr, "S: A\nS: \nS: B\n"},
        {"A\rB\nC\r\nD", nullptr, "S: A\nS: B\nS: C\nS: D\n"},
        {"\r\n", nullptr, "S: \n"},
        {"A\n\r", nullptr, "S: A\nS: \n"},
        {"\n", nullptr, "S: \n"},
        {std::string(240, 'x'), nullptr, "S: " + std::string(240, 'x') + "\n"},
        {a180 + std::string(61, 'b'), nullptr, "S: " + a180 + " ... [+61 bytes]\n"},
        {"LOGIN u pw pw\r\n", "pw", "S: LOGIN u ******** ********\n"},
        {"LOGIN u pw\r\n", "", "S: LOGIN u pw\n"},
        {"pwpwp", "pw", "S: ****************p\n"},
        {"a pw\r\nb pw\r\n", "pw", "S: a ********\nS: b ********\n"},
        // Masking comes first; the cut counts the masked line.
        {std::string(232, 'x') + "abc", "abc", "S: " + std::string(232, 'x') + "********\n"},
        {std::string(236, 'x') + "abc", "abc",
         "S: " + std::string(180, 'x') + " ... [+64 bytes]\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.bytes, c.secret), c.lines) << c.bytes;
    EXPECT_EQ(Lines(""), "");
    ZString t = ZString::FromCString("x\n");
    // Null data adds nothing even with a length of 4, and earlier text stays.
    EMProtocol::AppendTranscriptLines(t, "C: ", nullptr, 4, nullptr);
    EXPECT_STREQ(t.CStr(), "x\n");
}

TEST(EMProtocolTextTest, ControlChars) {
    EXPECT_FALSE(EMProtocol::HasControlChars(nullptr));
    EXPECT_FALSE(EMProtocol::HasControlChars(""));
    // Bytes from 0x80 up are UTF-8 text and must pass, also where char is signed and they compare
    // as negative.
    EXPECT_FALSE(EMProtocol::HasControlChars("pass word \"~\xe4\xb8\xad"));
    const char* bad[] = {"a\tb", "a\rb", "a\n", "\x1f", "x\x7f"};
    for (const char* text : bad)
        EXPECT_TRUE(EMProtocol::HasControlChars(text)) << text;
}

} // namespace
