// Tickets a connection receives: kept in its cache under the peer's name and
// port with the PSK of the ticket's nonce, only after a completed handshake,
// and only for a later connection verifying the same way.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsTicketCache.h"

#include "ZSysClock.h"
#include "ZTestSupport.h"
#include "ZTlsPeerMessages.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace ztest;

TlsBytes TicketMessage(const TlsBytes& nonce, const TlsBytes& ticket) {
    TlsBytes body;
    PutU16(&body, 0);
    PutU16(&body, 7200); // lifetime
    PutBytes(&body, {9, 8, 7, 6});
    PutBlock(&body, 1, nonce);
    PutBlock(&body, 2, ticket);
    PutU16(&body, 0);
    return HandshakeMessage(4, body);
}

// HKDF-Expand-Label(master, "resumption", nonce, length) by python's hmac.
std::string PythonTicketPsk(const TlsBytes& master, const TlsBytes& nonce) {
    std::string script = "import hmac,hashlib,sys\n"
                         "m,n=[bytes.fromhex(x) for x in sys.stdin.read().split()]\n"
                         "h=hashlib.sha384 if len(m)==48 else hashlib.sha256\n"
                         "lab=b'tls13 resumption'\n"
                         "info=len(m).to_bytes(2,'big')+bytes([len(lab)])+lab+bytes([len(n)])+n\n"
                         "print(hmac.new(m,info+b'\\x01',h).digest()[:len(m)].hex())\n";
    int code = 0;
    std::string out = RunPython(script, ToHex(master) + " " + ToHex(nonce), &code);
    return code == 0 && !out.empty() ? out.substr(0, out.size() - 1) : "";
}

struct Fixture {
    ZTlsTicketCache cache;
    ZTlsConnection c{nullptr};
    explicit Fixture(int32_t hashLength, bool valid = true) {
        c.ticketCache = &cache;
        ZTlsConnectionSeam::ComputeTicketBinding(&c, "Mail.Example.com");
        TlsBytes master = SeededBytes(71, size_t(hashLength));
        if (valid)
            ZTlsConnectionSeam::SetResumption(&c, master.data(), hashLength, "Mail.Example.com",
                                              443);
    }
};

bool TakeFor(Fixture& f, const ZTlsConnection& taker, ZTlsTicketEntry* entry) {
    entry->Clear();
    return f.cache.Take("mail.example.com", 443, ZSysMonotonicMs(),
                        ZTlsConnectionSeam::TicketBinding(&taker), entry);
}

TEST(ZTlsConnectionTicket, StoredWithThePskOfItsNonce) {
    for (int32_t hashLength : {32, 48}) {
        SCOPED_TRACE(hashLength);
        Fixture f(hashLength);
        TlsBytes nonce = {0, 1, 2}, message = TicketMessage(nonce, Ascii("opaque"));
        f.c.HandleNewSessionTicket(message.data(), int32_t(message.size()));
        EXPECT_TRUE(ZTlsConnectionSeam::TicketStored(&f.c));
        ZTlsTicketEntry entry;
        ASSERT_TRUE(TakeFor(f, f.c, &entry));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.ticket.Data()),
                              size_t(entry.ticket.Size())),
                  "opaque");
        EXPECT_EQ(entry.pskLength, hashLength);
        EXPECT_EQ(entry.lifetime, 7200u);
        EXPECT_EQ(entry.ageAdd, 0x09080706u);
        EXPECT_EQ(ToHex(entry.psk, size_t(hashLength)),
                  PythonTicketPsk(SeededBytes(71, size_t(hashLength)), nonce));
        entry.Clear();
    }
}

TEST(ZTlsConnectionTicket, DroppedWhenItCannotBeUsed) {
    TlsBytes good = TicketMessage({1}, Ascii("t"));
    TlsBytes emptyTicket = TicketMessage({1}, {});
    TlsBytes truncated(good.begin(), good.end() - 1);
    struct Row {
        const char* name;
        bool cache, valid;
        TlsBytes message;
    };
    const Row rows[] = {
        {"no ticket cache", false, true, good},
        {"no completed handshake", true, false, good},
        {"empty ticket", true, true, emptyTicket},
        {"message shorter than its length", true, true, truncated},
        {"not a NewSessionTicket", true, true, HandshakeMessage(24, {0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(32, row.valid);
        if (!row.cache) f.c.ticketCache = nullptr;
        f.c.HandleNewSessionTicket(row.message.data(), int32_t(row.message.size()));
        EXPECT_FALSE(ZTlsConnectionSeam::TicketStored(&f.c));
        EXPECT_EQ(f.cache.Count(), 0);
    }
}

TEST(ZTlsConnectionTicket, BoundToVerificationSettings) {
    const std::function<void(ZTlsConnection*)> changes[] = {
        [](ZTlsConnection* c) { c->SetInsecure(true); },
        [](ZTlsConnection* c) { c->SetUseSystemTrustStore(false); },
        [](ZTlsConnection* c) { c->SetPinnedPublicKeys("AAAA"); },
        [](ZTlsConnection* c) {
            std::string der;
            ASSERT_TRUE(
                ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/p256-root.der", &der));
            ASSERT_TRUE(c->AddTrustAnchor(reinterpret_cast<const uint8_t*>(der.data()),
                                          int32_t(der.size())));
        },
        [](ZTlsConnection* c) {
            std::string der;
            ASSERT_TRUE(
                ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/ed25519-root.der", &der));
            ASSERT_TRUE(c->AddTrustAnchor(reinterpret_cast<const uint8_t*>(der.data()),
                                          int32_t(der.size())));
        },
        nullptr, // another server name with the same cache key
    };
    for (const auto& change : changes) {
        Fixture f(32);
        TlsBytes message = TicketMessage({1}, Ascii("t"));
        f.c.HandleNewSessionTicket(message.data(), int32_t(message.size()));
        ZTlsConnection later(nullptr);
        if (change) change(&later);
        ZTlsConnectionSeam::ComputeTicketBinding(&later,
                                                 change ? "Mail.Example.com" : "mail.example.com");
        ZTlsTicketEntry entry;
        EXPECT_FALSE(TakeFor(f, later, &entry));
        EXPECT_EQ(f.cache.Count(), 1);
        ZTlsConnection same(nullptr);
        ZTlsConnectionSeam::ComputeTicketBinding(&same, "Mail.Example.com");
        EXPECT_TRUE(TakeFor(f, same, &entry));
        entry.Clear();
    }
}

} // namespace
