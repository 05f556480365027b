// The hand-off frame: built frames read back whole and split anywhere;
// bad frames are refused and take nothing more.
#include <gtest/gtest.h>

#include <string>

#include "EMHandoffFrame.h"

namespace {

// Checks the frame builder and the incremental reader, partly against each other and partly
// against frames put together by hand. HandoffFrame goes through the real builder, while Head
// writes only a tag and a length, so a test can announce a length its text does not have. A reader
// keeps its state between Feed calls: each case therefore gets a new one, and a second ReadAll on
// the same reader shows what follows a finished or refused frame.
std::string HandoffFrame(const std::string& text) {
    ZString out;
    EXPECT_TRUE(EMHandoffFrameBuild(out, text.data(), int32_t(text.size())));
    return std::string(out.CStr(), size_t(out.Length()));
}

// The length goes out as four bytes, highest first: 10 becomes 00 00 00 0A.
std::string Head(const char* tag, uint32_t length) {
    std::string head(tag, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        head.push_back(char(length >> shift));
    return head;
}

EMHandoffFrameReader::Status ReadAll(const std::string& bytes, EMHandoffFrameReader* reader) {
    return reader->Feed((const uint8_t*)bytes.data(), int32_t(bytes.size()));
}

TEST(EMHandoffFrame, BuildsTagLengthText) {
    EXPECT_EQ(HandoffFrame("mailto:a@b"), Head("OSTR", 10) + "mailto:a@b");
    ZString out;
    std::string big(kEMHandoffMaxText + 1, 'a');
    EXPECT_FALSE(EMHandoffFrameBuild(out, big.data(), int32_t(big.size())));
}

TEST(EMHandoffFrame, ReadsAtEverySplit) {
    std::string frame = HandoffFrame("mailto:张三@例子.cn?subject=hi");
    // Both ends are included, so one piece is empty at split 0 and at the full size. In the latter
    // case the reader is already done, and feeding it nothing must still report kDone. Other
    // splits fall inside the tag, the length or a multi-byte character.
    for (size_t split = 0; split <= frame.size(); ++split) {
        EMHandoffFrameReader reader;
        reader.Feed((const uint8_t*)frame.data(), int32_t(split));
        EXPECT_EQ(ReadAll(frame.substr(split), &reader), EMHandoffFrameReader::kDone) << split;
        EXPECT_EQ(std::string(reader.Text().CStr()), "mailto:张三@例子.cn?subject=hi");
    }
}

TEST(EMHandoffFrame, BytesAfterTheFrameSpoilIt) {
    EMHandoffFrameReader reader;
    EXPECT_EQ(ReadAll(HandoffFrame("ab"), &reader), EMHandoffFrameReader::kDone);
    EXPECT_EQ(ReadAll("", &reader), EMHandoffFrameReader::kDone);
    EXPECT_EQ(ReadAll("x", &reader), EMHandoffFrameReader::kBad);
}

TEST(EMHandoffFrame, Cases) {
    struct Case {
        std::string bytes;
        EMHandoffFrameReader::Status status;
    };
    std::string max(kEMHandoffMaxText, 'x');
    // A length of 0 is complete after the header, and the maximum itself is allowed. One more is
    // refused from the header alone, before any text arrives. A zero byte inside the text is
    // refused too; the explicit size 3 keeps it in the test string. Too many bytes are bad, but
    // too few only mean waiting.
    const Case cases[] = {
        {Head("OSTR", 0), EMHandoffFrameReader::kDone},
        {Head("OSTR", uint32_t(max.size())) + max, EMHandoffFrameReader::kDone},
        {Head("OSTR", kEMHandoffMaxText + 1), EMHandoffFrameReader::kBad},
        {Head("OSTR", 0xFFFFFFFFu), EMHandoffFrameReader::kBad},
        {Head("ostr", 1) + "a", EMHandoffFrameReader::kBad},
        {Head("OSTR", 3) + std::string("a\0b", 3), EMHandoffFrameReader::kBad},
        {Head("OSTR", 1) + "ab", EMHandoffFrameReader::kBad},
        {Head("OSTR", 4) + "abc", EMHandoffFrameReader::kNeedMore},
        {"OST", EMHandoffFrameReader::kNeedMore},
    };
    for (const Case& c : cases) {
        EMHandoffFrameReader reader;
        EXPECT_EQ(ReadAll(c.bytes, &reader), c.status) << c.bytes.size();
        // A refusal is final: even the correct start of a new frame does not revive the reader.
        if (c.status == EMHandoffFrameReader::kBad) {
            EXPECT_EQ(ReadAll("OSTR", &reader), c.status);
        }
    }
}

} // namespace
