#include "EMMailDigest.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Python's hashlib: sha256(b"<inv-2041@billing.example>"), first 16 bytes.
constexpr uint8_t kInvoiceId[16] = {0xd6, 0x69, 0xe4, 0x0a, 0x01, 0x5e, 0xaf, 0x54,
                                    0x1a, 0x29, 0x0d, 0x83, 0xc6, 0x9c, 0x03, 0x48};

bool Digest(const char* text, EMMailDigest* out) {
    return EMProtocol::MessageIdDigest(text, int32_t(strlen(text)), out);
}

// A stored Message-ID and the value a server's header line gives must
// meet in one digest; anything else must not.
TEST(EMMailDigest, MessageIdsAsStoredAndAsServersWriteThem) {
    struct Case {
        const char* text;
        bool same;
    } cases[] = {
        {"<inv-2041@billing.example>", true},
        {" <inv-2041@billing.example>\r\n", true},
        {"\r\n\t<inv-2041@billing.example> (resent)", true},
        {"<inv-2041@billing.example", false},
        {"inv-2041@billing.example", false},
        {"<inv-2042@billing.example>", false},
        {"<INV-2041@billing.example>", false},
    };
    for (const Case& c : cases) {
        EMMailDigest d;
        ASSERT_TRUE(Digest(c.text, &d)) << c.text;
        EXPECT_EQ(memcmp(d.bytes, kInvoiceId, sizeof kInvoiceId) == 0, c.same) << c.text;
    }
    for (const char* none : {"", " \r\n\t"}) {
        EMMailDigest d;
        EXPECT_FALSE(Digest(none, &d)) << '"' << none << '"';
    }
}

} // namespace
