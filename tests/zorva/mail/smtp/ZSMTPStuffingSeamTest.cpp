// The test-only stuffing switch: off, a leading dot goes out single (so a
// server takes it for stuffing and drops it); on again, the body is as
// always.
#include <gtest/gtest.h>
#include <string>

#include "ZSMTPClient.h"
#include "ZSMTPStuffingSeam.h"

namespace {

std::string Body(const std::string& message) {
    ZBytes body = ZSMTPClient::BuildBody(reinterpret_cast<const uint8_t*>(message.data()),
                                         int32_t(message.size()));
    return std::string(reinterpret_cast<const char*>(body.Data()), size_t(body.Size()));
}

TEST(ZSMTPStuffingSeamTest, OffLeavesLeadingDotsSingle) {
    const std::string message = ".first\r\nmid\r\n.second\r\n";
    EXPECT_TRUE(ZSMTPDotStuffingOn());
    EXPECT_EQ(Body(message), "..first\r\nmid\r\n..second\r\n.\r\n");
    ZSMTPSetDotStuffingForTest(false);
    EXPECT_EQ(Body(message), ".first\r\nmid\r\n.second\r\n.\r\n");
    ZSMTPSetDotStuffingForTest(true);
    EXPECT_EQ(Body(message), "..first\r\nmid\r\n..second\r\n.\r\n");
}

} // namespace
