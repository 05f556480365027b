// The records of the RFC 8448 simple 1-RTT trace through the connection:
// with the trace's application keys loaded through the seam, Read opens the
// server's application data and close_notify, and Write and Close send
// exactly the client's records of the trace.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZNetTestLoop.h"
#include "ZTestSupport.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

namespace {

using namespace ztest;

TEST(ZTlsConnectionRfc8448, TraceRecordsThroughReadWriteAndClose) {
    nlohmann::json trace = TlsData("rfc8448.json")["simple"];
    ASSERT_TRUE(trace.is_object());
    ZTls13Epoch keys{};
    auto load = [&](uint8_t* out, const char* name) {
        TlsBytes bytes = HexOf(trace, name);
        memcpy(out, bytes.data(), bytes.size());
    };
    load(keys.clientSecret, "client_application_traffic");
    load(keys.serverSecret, "server_application_traffic");
    load(keys.clientKey, "client_application_key");
    load(keys.clientIv, "client_application_iv");
    load(keys.serverKey, "server_application_key");
    load(keys.serverIv, "server_application_iv");
    // The server's first record (its NewSessionTicket) is not part of the
    // fixture: its application data is record 1.
    keys.serverSequence = 1;
    TlsBytes data = HexOf(trace, "application_data");

    // In the trace the client closes first; the server's close_notify is
    // read on a second connection.
    TlsScriptedPeer peer;
    std::string error;
    ASSERT_TRUE(peer.Start({{TlsPeer::SendRaw(HexOf(trace, "server_application_record")),
                             TlsPeer::ExpectRaw(HexOf(trace, "client_application_record")),
                             TlsPeer::ExpectRaw(HexOf(trace, "client_close_notify_record")),
                             TlsPeer::ExpectEndOfStream()},
                            {TlsPeer::SendRaw(HexOf(trace, "server_application_record")),
                             TlsPeer::SendRaw(HexOf(trace, "server_close_notify_record"))}},
                           &error));
    NetLoop loop;
    loop.Run([&] {
        ZTlsConnection* c = ConnectWithKeys(loop.Loop(), peer.Port(), 0x1301, keys);
        ASSERT_NE(c, nullptr);
        uint8_t buffer[100];
        ASSERT_EQ(c->Read(buffer, sizeof buffer, 5000), 50);
        EXPECT_EQ(TlsBytes(buffer, buffer + 50), data);
        EXPECT_EQ(c->Write(data.data(), 50), 50);
        c->Close();
        delete c;

        c = ConnectWithKeys(loop.Loop(), peer.Port(), 0x1301, keys);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->Read(buffer, sizeof buffer, 5000), 50);
        EXPECT_EQ(c->Read(buffer, sizeof buffer, 5000), 0); // close_notify
        EXPECT_TRUE(c->IsClosed());
        delete c;
    });
    std::string log;
    EXPECT_TRUE(peer.Finish(&log)) << log;
}

} // namespace
