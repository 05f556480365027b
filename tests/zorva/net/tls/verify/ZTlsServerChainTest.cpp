// The server's certificate list as both TLS versions frame it: any number
// of certificates, a bound on the list's bytes, malformed framing refused.
#include "ZTlsServerChain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ListBytes = std::vector<uint8_t>;

// Writes the highest byte first, as TLS does: 300 in three bytes is 00 01 2C.
void PutNumber(ListBytes* out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; i--)
        out->push_back(uint8_t(value >> (8 * i)));
}

// Certificates of `size` bytes each, the i-th filled with the byte i.
std::vector<ListBytes> FilledCerts(int count, int size) {
    // The fill byte shows the position of a certificate, so a changed order is noticed. It wraps
    // after 255: certificate 300 holds 44.
    std::vector<ListBytes> certs;
    for (int i = 0; i < count; i++)
        certs.push_back(ListBytes(size_t(size), uint8_t(i)));
    return certs;
}

// A 3-byte list length, then each certificate behind its own 3-byte length. Two certificates of 10
// bytes give a list of 26 bytes and a body of 29.
ListBytes ListBody12(const std::vector<ListBytes>& certs) {
    ListBytes list;
    for (const ListBytes& c : certs) {
        PutNumber(&list, uint32_t(c.size()), 3);
        list.insert(list.end(), c.begin(), c.end());
    }
    ListBytes body;
    PutNumber(&body, uint32_t(list.size()), 3);
    body.insert(body.end(), list.begin(), list.end());
    return body;
}

// An empty context, and an empty extension block per entry.
ListBytes ListBody13(const std::vector<ListBytes>& certs) {
    ListBytes list;
    for (const ListBytes& c : certs) {
        PutNumber(&list, uint32_t(c.size()), 3);
        list.insert(list.end(), c.begin(), c.end());
        PutNumber(&list, 0, 2);
    }
    // The first byte is the length of the empty context. With two extension bytes per entry, two
    // certificates of 10 bytes give a list of 30 bytes and a body of 34.
    ListBytes body = {0};
    PutNumber(&body, uint32_t(list.size()), 3);
    body.insert(body.end(), list.begin(), list.end());
    return body;
}

} // namespace

TEST(ZTlsServerChain, KeepsEveryCertificateUnderTheByteBound) {
    // 400 certificates of 300 bytes stay below 131072 bytes even with their framing (122000 in TLS
    // 1.3), so their number does not matter. Three of 50000 exceed it, and then only the first is
    // kept, although two would fit.
    struct {
        const char* what;
        int count, size;
        int32_t kept;
        bool overlong;
    } table[] = {
        {"one", 1, 300, 1, false},
        {"seventeen", 17, 300, 17, false},
        {"400 small ones", 400, 300, 400, false},
        {"past 128 KiB", 3, 50000, 1, true},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        std::vector<ListBytes> certs = FilledCerts(t.count, t.size);
        for (bool tls13 : {false, true}) {
            ListBytes body = tls13 ? ListBody13(certs) : ListBody12(certs);
            ZTlsServerChain chain;
            // Reading succeeds for the overlong list too; Overlong() reports it, so a caller must
            // ask.
            ASSERT_TRUE(tls13 ? chain.Read13(body.data(), int32_t(body.size()))
                              : chain.Read12(body.data(), int32_t(body.size())));
            EXPECT_EQ(chain.Count(), t.kept);
            EXPECT_EQ(chain.Overlong(), t.overlong);
            for (int32_t i = 0; i < chain.Count(); i++) {
                // Stops on a wrong length before the first byte is read.
                ASSERT_EQ(chain.Lengths()[i], t.size);
                EXPECT_EQ(chain.Certs()[i][0], uint8_t(i));
            }
        }
    }
}

TEST(ZTlsServerChain, RefusesBadFraming) {
    ListBytes good12 = ListBody12(FilledCerts(2, 10)), good13 = ListBody13(FilledCerts(2, 10));
    // One byte after the list, a last extension block cut by one byte, and lists of length zero:
    // the stated lengths must fill the body exactly and hold at least one certificate.
    ListBytes trailing12 = good12, short13 = good13, empty12 = {0, 0, 0}, empty13 = {0, 0, 0, 0};
    trailing12.push_back(0);
    short13.pop_back();
    // The list length of 3 is right, but its one entry is a certificate of zero bytes.
    ListBytes emptyCert12 = {0, 0, 3, 0, 0, 0};
    for (const ListBytes* b : {&trailing12, &empty12, &emptyCert12}) {
        ZTlsServerChain chain;
        EXPECT_FALSE(chain.Read12(b->data(), int32_t(b->size())));
    }
    for (const ListBytes* b : {&short13, &empty13}) {
        ZTlsServerChain chain;
        EXPECT_FALSE(chain.Read13(b->data(), int32_t(b->size())));
    }
    ZTlsServerChain chain;
    // A null body of length 0 is refused like any other body too short for its list length.
    EXPECT_FALSE(chain.Read12(nullptr, 0));
}
