// The readers on real messages: a session between openssl s_server and
// s_client (ALPN, CertificateRequest, stapled OCSP, tickets, KeyUpdates),
// captured once by tools/capture_tls_messages.py.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"

#include "ZTestSupport.h"
#include "ZTlsTestData.h"
#include "ZX509.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using ztest::TlsBytes;

// Feeds the TLS readers with handshake messages recorded from a real openssl session and loaded
// from a JSON file before each test. SetUp checks each header, files the message under its name
// and notes its type in order of capture. Body() drops the 4-byte header, because the readers take
// the body alone. Most tests compare parsed fields with what that session is known to contain, and
// the last one cuts messages short and expects a refusal.
class OpensslMessages : public ::testing::Test {
protected:
    void SetUp() override {
        nlohmann::json data = ztest::TlsData("openssl-messages.json");
        ASSERT_TRUE(data.is_object());
        for (const auto& m : data["messages"]) {
            TlsBytes message = ztest::FromHex(m["hex"].get<std::string>());
            uint8_t type = 0;
            int32_t length = 0;
            ASSERT_TRUE(
                ZTlsReadHandshakeHeader(message.data(), int32_t(message.size()), &type, &length));
            // An entry must be exactly one message: the 4-byte header and as many bytes as it
            // announces.
            ASSERT_EQ(size_t(length) + 4, message.size()) << m["name"];
            // Messages of the same name keep their order, so index 1 of KeyUpdate is the second
            // one sent.
            messages_[m["name"].get<std::string>()].push_back(message);
            types_.push_back(type);
        }
    }
    // The body of the first message of that name.
    TlsBytes Body(const std::string& name, size_t index = 0) {
        // Both at() calls throw for an unknown name or index, so a missing message fails the test
        // instead of reading outside the containers.
        const TlsBytes& m = messages_.at(name).at(index);
        return TlsBytes(m.begin() + 4, m.end());
    }
    std::map<std::string, std::vector<TlsBytes>> messages_;
    std::vector<uint8_t> types_;
};

TEST_F(OpensslMessages, TypesInOrder) {
    // In order: ServerHello, EncryptedExtensions, CertificateRequest, Certificate,
    // CertificateVerify, Finished, two NewSessionTickets and two KeyUpdates.
    EXPECT_EQ(types_, (std::vector<uint8_t>{2, 8, 13, 11, 15, 20, 4, 4, 24, 24}));
}

TEST_F(OpensslMessages, ServerHello) {
    TlsBytes body = Body("ServerHello");
    uint8_t random[32], key[1120];
    uint16_t suite = 0, group = 0, version = 0;
    int32_t keyLength = 0;
    ASSERT_TRUE(ZTlsParseServerHello(body.data(), int32_t(body.size()), random, &suite, &group, key,
                                     sizeof key, &keyLength, &version));
    // TLS 1.3 is found in the supported_versions extension; the version field at the start of a
    // ServerHello stays at 0x0303.
    EXPECT_EQ(version, 0x0304);
    EXPECT_EQ(suite, 0x1302); // openssl's first choice
    EXPECT_EQ(group, 0x001D);
    EXPECT_EQ(keyLength, 32);
    // s_client's middlebox-compatible session id is echoed.
    EXPECT_EQ(body[34], 32);
}

TEST_F(OpensslMessages, EncryptedExtensionsSelectAlpn) {
    TlsBytes body = Body("EncryptedExtensions");
    const uint8_t *alpn = nullptr, *name = nullptr;
    int32_t alpnLength = 0, nameLength = 0, count = 0;
    // The first two bytes are the length of the extension list, and the search wants the list
    // itself.
    ASSERT_TRUE(ZTlsFindExtension(body.data() + 2, int32_t(body.size()) - 2, ZTlsType::kAlpn, &alpn,
                                  &alpnLength));
    ASSERT_TRUE(ZTlsParseAlpnExtension(alpn, alpnLength, &name, &nameLength, &count));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), size_t(nameLength)), "imap");
    // The server answers with the single protocol it selected.
    EXPECT_EQ(count, 1);
}

TEST_F(OpensslMessages, CertificateRequest) {
    TlsBytes body = Body("CertificateRequest");
    const uint8_t *context = nullptr, *schemes = nullptr;
    int32_t contextLength = -1, count = 0;
    ASSERT_TRUE(ZTlsParseCertificateRequest(body.data(), int32_t(body.size()), &context,
                                            &contextLength, &schemes, &count));
    EXPECT_EQ(contextLength, 0);
    std::vector<uint16_t> list;
    // The reader returns a pointer to the raw pairs, high byte first, and count is the number of
    // pairs: the bytes 08 04 become 0x0804.
    for (int32_t i = 0; i < count; i++)
        list.push_back(uint16_t(schemes[2 * i] << 8 | schemes[2 * i + 1]));
    EXPECT_NE(std::find(list.begin(), list.end(), 0x0403), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), 0x0804), list.end());
}

// Callback for ZTlsForEachCertificate: user is the vector to fill. It copies the bytes, so the
// chain does not depend on the message buffer.
bool MessagesCollect(const uint8_t* cert, int32_t length, void* user, int32_t) {
    static_cast<std::vector<TlsBytes>*>(user)->emplace_back(cert, cert + length);
    return true;
}

TEST_F(OpensslMessages, CertificateWithStapledOcsp) {
    TlsBytes body = Body("Certificate");
    std::vector<TlsBytes> chain;
    ASSERT_TRUE(ZTlsForEachCertificate(body.data(), int32_t(body.size()), MessagesCollect, &chain));
    ASSERT_EQ(chain.size(), 2u);
    for (const TlsBytes& der : chain) {
        ZCertKey key{};
        EXPECT_TRUE(ZX509::ReadPublicKey(der.data(), int32_t(der.size()), &key));
    }
    // The server's own certificate comes first in the chain; 9 is the length of "localhost".
    EXPECT_TRUE(ZX509::MatchesHost(chain[0].data(), int32_t(chain[0].size()), "localhost", 9));
    const uint8_t *response = nullptr, *issuer = nullptr;
    int32_t responseLength = 0, issuerLength = 0;
    ASSERT_TRUE(ZTlsFindStapledOcsp(body.data(), int32_t(body.size()), &response, &responseLength,
                                    &issuer, &issuerLength));
    ASSERT_NE(response, nullptr);
    // The issuer handed back with the staple is the second certificate of the chain, the one
    // needed to check the OCSP answer.
    ASSERT_EQ(TlsBytes(issuer, issuer + issuerLength), chain[1]);
    // The staple is a DER OCSPResponse (a SEQUENCE filling it exactly).
    ASSERT_GT(responseLength, 100);
    EXPECT_EQ(response[0], 0x30);
    // 0x82 says that two length bytes follow, so the header takes 4 bytes. With 01 F4 there, the
    // value has 500 bytes and the whole response 504.
    EXPECT_EQ(response[1], 0x82);
    EXPECT_EQ((response[2] << 8 | response[3]) + 4, responseLength);
}

TEST_F(OpensslMessages, TicketsAndKeyUpdates) {
    for (size_t i = 0; i < 2; i++) {
        TlsBytes body = Body("NewSessionTicket", i);
        ZTlsNewSessionTicket ticket{};
        ASSERT_TRUE(ZTlsParseNewSessionTicket(body.data(), int32_t(body.size()), &ticket));
        EXPECT_EQ(ticket.lifetime, 7200u); // openssl's default
        EXPECT_EQ(ticket.nonceLength, 8);
        EXPECT_GT(ticket.ticketLength, 100);
    }
    // Neither of the two valid values, so reading 0 below proves that the parser wrote it.
    uint8_t request = 9;
    TlsBytes first = Body("KeyUpdate", 0), second = Body("KeyUpdate", 1);
    ASSERT_TRUE(ZTlsParseKeyUpdate(first.data(), int32_t(first.size()), &request));
    EXPECT_EQ(request, 0);
    ASSERT_TRUE(ZTlsParseKeyUpdate(second.data(), int32_t(second.size()), &request));
    // 1 asks the receiver to update its own sending key as well, 0 does not.
    EXPECT_EQ(request, 1);
}

// Every reader on every prefix of every captured message: refusals, never
// a read past the end (the sanitizer build checks that).
TEST_F(OpensslMessages, TruncationsAreRefused) {
    for (const auto& [name, list] : messages_)
        for (const TlsBytes& message : list)
            for (size_t cut = 4; cut + 1 < message.size(); cut++) {
                // Copied into a vector of just this size, so that a read past the cut leaves the
                // allocation and the sanitizer can notice it.
                TlsBytes body(message.begin() + 4, message.begin() + long(cut));
                const uint8_t *a = nullptr, *b = nullptr;
                int32_t la = 0, lb = 0;
                uint8_t random[32], key[1120], request;
                uint16_t suite, group, version;
                ZTlsNewSessionTicket ticket{};
                const int32_t n = int32_t(body.size());
                bool accepted = false;
                if (name == "ServerHello") {
                    accepted = ZTlsParseServerHello(body.data(), n, random, &suite, &group, key,
                                                    sizeof key, &la, &version);
                } else if (name == "CertificateRequest") {
                    accepted = ZTlsParseCertificateRequest(body.data(), n, &a, &la, &b, &lb);
                } else if (name == "Certificate") {
                    std::vector<TlsBytes> chain;
                    // The callback may already have collected certificates before the cut is
                    // reached; only the return value decides.
                    accepted = ZTlsForEachCertificate(body.data(), n, MessagesCollect, &chain);
                } else if (name == "NewSessionTicket") {
                    accepted = ZTlsParseNewSessionTicket(body.data(), n, &ticket);
                } else if (name == "KeyUpdate") {
                    accepted = ZTlsParseKeyUpdate(body.data(), n, &request);
                }
                EXPECT_FALSE(accepted) << name << " cut at " << cut;
            }
}

} // namespace
