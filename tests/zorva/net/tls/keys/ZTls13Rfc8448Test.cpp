// The key schedule against the traces of RFC 8448: the simple 1-RTT
// handshake and the resumed one.
#include "ZTls13.h"
#include "ZTls13Record.h"

#include "ZTestSupport.h"
#include "ZTlsTestData.h"
#include "ZX25519.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ztest::HexOf;
using ztest::TlsBytes;
using ztest::ToHex;

class Rfc8448 : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = ztest::TlsData("rfc8448.json");
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on
        // data that did not load.
        ASSERT_TRUE(data_.is_object());
        simple_ = data_["simple"];
        resumed_ = data_["resumed"];
    }
    // Decodes and encodes again, so that the expected value has the same spelling as the ToHex
    // output it is compared with.
    std::string Hex(const nlohmann::json& o, const char* key) { return ToHex(HexOf(o, key)); }
    nlohmann::json data_, simple_, resumed_;
};

TEST_F(Rfc8448, SimpleHandshakeSecrets) {
    // Each secret is the input of the next: early gives handshake, handshake gives master. A wrong
    // early secret would therefore show up in each later check as well.
    uint8_t early[32], handshake[32], master[32], hash[32];
    TlsBytes shared = HexOf(simple_, "shared_secret");
    // Without a PSK the schedule uses a string of zeros as long as the hash; null with length 0
    // asks for that.
    ASSERT_TRUE(ZTls13::EarlySecret256(nullptr, 0, early));
    EXPECT_EQ(ToHex(early, 32), Hex(simple_, "early_secret"));
    ASSERT_TRUE(ZTls13::HandshakeSecret256(early, shared.data(), 32, handshake));
    EXPECT_EQ(ToHex(handshake, 32), Hex(simple_, "handshake_secret"));
    ASSERT_TRUE(ZTls13::MasterSecret256(handshake, master));
    EXPECT_EQ(ToHex(master, 32), Hex(simple_, "master_secret"));

    TlsBytes ch = HexOf(simple_, "client_hello"), sh = HexOf(simple_, "server_hello");
    // The hash runs over both hellos one after the other, as handshake messages without record
    // headers.
    ASSERT_TRUE(ZTls13::HashHelloSha256(ch.data(), int32_t(ch.size()), sh.data(),
                                        int32_t(sh.size()), hash));
    EXPECT_EQ(ToHex(hash, 32), Hex(simple_, "hello_hash"));
    uint8_t client[32], server[32], finished[32];
    // Both sides use the same secret and the same hash; only the label separates client from
    // server.
    ASSERT_TRUE(ZTls13::ExpandSecret256(handshake, "c hs traffic", hash, 32, client));
    ASSERT_TRUE(ZTls13::ExpandSecret256(handshake, "s hs traffic", hash, 32, server));
    EXPECT_EQ(ToHex(client, 32), Hex(simple_, "client_handshake_traffic"));
    EXPECT_EQ(ToHex(server, 32), Hex(simple_, "server_handshake_traffic"));
    // The finished key comes from a side's traffic secret, not from the handshake secret. The
    // buffer is reused, so each value is checked before the next call overwrites it.
    ASSERT_TRUE(ZTls13::FinishedKey256(client, finished));
    EXPECT_EQ(ToHex(finished, 32), Hex(simple_, "client_finished_key"));
    ASSERT_TRUE(ZTls13::FinishedKey256(server, finished));
    EXPECT_EQ(ToHex(finished, 32), Hex(simple_, "server_finished_key"));

    TlsBytes th = HexOf(simple_, "hash_through_client_finished");
    uint8_t resumption[32], psk[32];
    TlsBytes nonce = HexOf(simple_, "ticket_nonce");
    // Unlike the traffic secrets above, this one starts from the master secret and covers the
    // transcript up to and including the client's Finished.
    ASSERT_TRUE(ZTls13::ResumptionMaster256(master, th.data(), resumption));
    EXPECT_EQ(ToHex(resumption, 32), Hex(simple_, "resumption_master_secret"));
    // The nonce is what makes tickets of one session differ: each ticket's PSK is expanded from
    // the same resumption secret with its own nonce, here of 2 bytes.
    ASSERT_TRUE(ZTls13::TicketPsk256(resumption, nonce.data(), 2, psk));
    EXPECT_EQ(ToHex(psk, 32), Hex(simple_, "ticket_psk"));
}

TEST_F(Rfc8448, TrafficKeysOfBothEpochs) {
    struct Row {
        const char *secret, *key, *iv;
    } rows[] = {
        {"client_handshake_traffic", "client_handshake_key", "client_handshake_iv"},
        {"server_handshake_traffic", "server_handshake_key", "server_handshake_iv"},
        {"client_application_traffic", "client_application_key", "client_application_iv"},
        {"server_application_traffic", "server_application_key", "server_application_iv"},
    };
    // Handshake and application keys come from the same derivation; only the secret that goes in
    // differs. The suite is AES-128, hence keys of 16 bytes, with IVs of 12.
    for (const Row& row : rows) {
        TlsBytes secret = HexOf(simple_, row.secret);
        uint8_t key[16], iv[12];
        ASSERT_TRUE(ZTls13::TrafficKeys256(secret.data(), 16, key, iv));
        EXPECT_EQ(ToHex(key, 16), Hex(simple_, row.key)) << row.secret;
        EXPECT_EQ(ToHex(iv, 12), Hex(simple_, row.iv)) << row.secret;
    }
}

// ProcessServerHello on the trace's hellos gives the trace's handshake keys.
TEST_F(Rfc8448, ProcessServerHello) {
    TlsBytes ch = HexOf(simple_, "client_hello"), sh = HexOf(simple_, "server_hello");
    TlsBytes priv = HexOf(simple_, "client_x25519_private");
    ZTls13ServerHelloResult result{};
    // Has room for a SHA-384 secret; with this suite only the first 32 bytes count.
    uint8_t handshakeSecret[48];
    ZTls13Epoch epoch{};
    // No PSK is passed here, so the handshake secret rests on the X25519 exchange alone.
    ASSERT_TRUE(ZTls13::ProcessServerHello(ch.data(), int32_t(ch.size()), sh.data(),
                                           int32_t(sh.size()), priv.data(), nullptr, nullptr, 0,
                                           nullptr, &result, handshakeSecret, &epoch));
    // 0x1301 is AES-128-GCM with SHA-256 and 0x001D is X25519, which is why the hash length is 32
    // and the key length 16.
    EXPECT_EQ(result.suite, 0x1301);
    EXPECT_EQ(result.group, 0x001D);
    EXPECT_EQ(result.hashLength, 32);
    EXPECT_EQ(result.keyLength, 16);
    EXPECT_EQ(ToHex(handshakeSecret, 32), Hex(simple_, "handshake_secret"));
    EXPECT_EQ(ToHex(epoch.clientSecret, 32), Hex(simple_, "client_handshake_traffic"));
    EXPECT_EQ(ToHex(epoch.serverSecret, 32), Hex(simple_, "server_handshake_traffic"));
    EXPECT_EQ(ToHex(epoch.clientKey, 16), Hex(simple_, "client_handshake_key"));
    EXPECT_EQ(ToHex(epoch.clientIv, 12), Hex(simple_, "client_handshake_iv"));
    EXPECT_EQ(ToHex(epoch.serverKey, 16), Hex(simple_, "server_handshake_key"));
    EXPECT_EQ(ToHex(epoch.serverIv, 12), Hex(simple_, "server_handshake_iv"));
    // The sequence goes into each record's nonce, so new keys have to begin at 0.
    EXPECT_EQ(epoch.clientSequence, 0u);

    // An accepted PSK of the wrong length fails and leaves nothing behind.
    uint8_t psk[48] = {1};
    // The suite's hash gives 32 bytes, while this PSK has 48.
    EXPECT_FALSE(ZTls13::ProcessServerHello(ch.data(), int32_t(ch.size()), sh.data(),
                                            int32_t(sh.size()), priv.data(), nullptr, psk, 48,
                                            nullptr, &result, handshakeSecret, &epoch));
    // The successful call above filled these buffers, so the zeros prove that the failing call
    // cleared them. All 48 bytes are checked, as 96 hex digits.
    EXPECT_EQ(ToHex(handshakeSecret, 48), std::string(96, '0'));
    EXPECT_EQ(ToHex(epoch.serverKey, 32), std::string(64, '0'));
}

// The trace's application records, sealed and opened with its keys.
TEST_F(Rfc8448, ApplicationRecords) {
    TlsBytes clientKey = HexOf(simple_, "client_application_key");
    TlsBytes clientIv = HexOf(simple_, "client_application_iv");
    TlsBytes serverKey = HexOf(simple_, "server_application_key");
    TlsBytes serverIv = HexOf(simple_, "server_application_iv");
    TlsBytes data = HexOf(simple_, "application_data");
    // A sealed record is longer than its content: 5 bytes of header, 1 for the inner type and 16
    // for the tag.
    uint8_t record[128];
    int32_t length = 0;
    // Sequence 0 and type 23, application data: the client's first record under these keys.
    ASSERT_TRUE(ZTls13::SealAes128(clientKey.data(), clientIv.data(), 0, 23, data.data(),
                                   int32_t(data.size()), record, &length));
    EXPECT_EQ(ToHex(record, size_t(length)), Hex(simple_, "client_application_record"));
    // An alert at warning level with the code close_notify. It is sealed under the next sequence
    // number, as the nonce must not repeat under one key.
    const uint8_t closeNotify[2] = {1, 0};
    ASSERT_TRUE(ZTls13::SealAes128(clientKey.data(), clientIv.data(), 1, 21, closeNotify, 2, record,
                                   &length));
    EXPECT_EQ(ToHex(record, size_t(length)), Hex(simple_, "client_close_notify_record"));

    // The server's application data has sequence 1, because its first record under these keys is
    // the session ticket.
    struct Row {
        const char* record;
        uint64_t sequence;
        uint8_t type;
        std::string content;
    } rows[] = {
        {"server_application_record", 1, 23, ToHex(data)},
        {"server_close_notify_record", 2, 21, "0100"},
    };
    for (const Row& row : rows) {
        TlsBytes sealed = HexOf(simple_, row.record);
        uint8_t out[128], type = 0;
        ASSERT_TRUE(ZTls13::OpenAes128(serverKey.data(), serverIv.data(), row.sequence,
                                       sealed.data(), int32_t(sealed.size()), out, &length, &type))
            << row.record;
        // The real type is inside the encrypted part; the outer header says application data for
        // alerts too. So the type can only be known after opening.
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(ToHex(out, size_t(length)), row.content);
        // One sequence number off and the tag no longer matches.
        EXPECT_FALSE(ZTls13::OpenAes128(serverKey.data(), serverIv.data(), row.sequence + 1,
                                        sealed.data(), int32_t(sealed.size()), out, &length,
                                        &type));
    }
}

TEST_F(Rfc8448, ResumedBinderAndSecrets) {
    TlsBytes psk = HexOf(resumed_, "psk");
    uint8_t early[32], binderKey[32], finished[32], binder[32];
    // Here a PSK takes the place of the zeros, so the early secret is bound to the earlier
    // session.
    ASSERT_TRUE(ZTls13::EarlySecret256(psk.data(), 32, early));
    EXPECT_EQ(ToHex(early, 32), Hex(resumed_, "early_secret"));
    ASSERT_TRUE(ZTls13::BinderKey256(early, binderKey));
    EXPECT_EQ(ToHex(binderKey, 32), Hex(resumed_, "binder_key"));
    ASSERT_TRUE(ZTls13::FinishedKey256(binderKey, finished));
    EXPECT_EQ(ToHex(finished, 32), Hex(resumed_, "binder_finished_key"));
    TlsBytes truncated = HexOf(resumed_, "truncated_client_hello_hash");
    // Takes the binder key and derives the finished key from it itself, so `finished` is only
    // compared, not passed. The hash stops before the binders because a binder cannot cover
    // itself.
    ASSERT_TRUE(ZTls13::FinishedMac256(binderKey, truncated.data(), binder));
    EXPECT_EQ(ToHex(binder, 32), Hex(resumed_, "binder"));

    TlsBytes priv = HexOf(resumed_, "client_x25519_private");
    TlsBytes peer = HexOf(resumed_, "server_x25519_public");
    uint8_t shared[32], handshake[32], master[32];
    // The shared secret is computed from our private and the server's public key, so this also
    // ties the X25519 code to the trace.
    ASSERT_TRUE(ZX25519::SharedSecret(priv.data(), peer.data(), shared));
    EXPECT_EQ(ToHex(shared, 32), Hex(resumed_, "shared_secret"));
    // The early secret from the PSK and the fresh shared secret both go in, so the resumed session
    // depends on both.
    ASSERT_TRUE(ZTls13::HandshakeSecret256(early, shared, 32, handshake));
    EXPECT_EQ(ToHex(handshake, 32), Hex(resumed_, "handshake_secret"));
    ASSERT_TRUE(ZTls13::MasterSecret256(handshake, master));
    EXPECT_EQ(ToHex(master, 32), Hex(resumed_, "master_secret"));
}

} // namespace
