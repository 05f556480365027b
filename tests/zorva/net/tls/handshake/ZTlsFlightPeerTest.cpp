// The encrypted flights against the scripted peer, which checks our
// Finished: one table of well-formed and broken server flights.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZNetTestLoop.h"
#include "ZSocketAddress.h"
#include "ZTcpStream.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace ztest;

using FlightEdit = std::function<void(std::vector<TlsPeerMessage>&)>;

// Runs the client's hello and encrypted flights against a scripted peer whose server flight is
// altered from row to row, and checks whether the handshake completes. Drop, Append and Unknown
// return edits that the peer options carry as editFlight; Rows combines them with record sizes,
// suites and other options. The test starts a new peer and connection for each row and, where the
// handshake should complete, also checks ALPN and sends "ping" through an echo.
FlightEdit Drop(uint8_t type) {
    return [type](std::vector<TlsPeerMessage>& flight) {
        flight.erase(std::remove_if(flight.begin(), flight.end(),
                                    [type](const TlsPeerMessage& m) { return m.type == type; }),
                     flight.end());
    };
}

// The body is captured by value, since the edit runs long after the arguments of this call are
// gone.
FlightEdit Append(uint8_t type, TlsBytes body, bool inTranscript) {
    return [type, body, inTranscript](std::vector<TlsPeerMessage>& flight) {
        flight.push_back({type, body, inTranscript});
    };
}

// An unknown message of `size` bytes (header included) after EncryptedExtensions.
FlightEdit Unknown(size_t size) {
    return [size](std::vector<TlsPeerMessage>& flight) {
        // Needs a flight with at least one message and a size of at least 4: Unknown(100) gives a
        // 4-byte header and a 96-byte body.
        flight.insert(flight.begin() + 1, {0xFE, TlsBytes(size - 4, 0x33), false});
    };
}

// alpn is compared just for rows that complete; a failing row is judged by completes alone.
struct FlightRow {
    const char* name;
    TlsPeerOptions options;
    bool completes;
    std::string alpn = ""; // negotiated
};

std::vector<FlightRow> Rows() {
    // Starts from default options, so a row states only what differs from a plain, well-formed
    // flight.
    auto with = [](std::function<void(TlsPeerOptions&)> change) {
        TlsPeerOptions options;
        change(options);
        return options;
    };
    // Sizes past the end would add empty records after the Finished.
    auto cutEvery16k = [](TlsPeerOptions& o) { o.flightRecordSizes.assign(64, 16384); };
    return {
        {"Ed25519 server", {}, true},
        {"P-256 server, SHA-384", with([](TlsPeerOptions& o) {
             o.credential = TlsPeerCredential::P256();
             o.suite = 0x1302;
         }),
         true},
        {"ChaCha20", with([](TlsPeerOptions& o) { o.suite = 0x1303; }), true},
        {"flight in one record", with([](TlsPeerOptions& o) { o.flightRecordSizes = {16000}; }),
         true},
        {"flight cut into 7-byte records",
         with([](TlsPeerOptions& o) { o.flightRecordSizes.assign(20, 7); }), true},
        {"ChangeCipherSpec before the flight",
         with([](TlsPeerOptions& o) { o.changeCipherSpec = true; }), true},
        {"CertificateRequest: an empty Certificate answers it",
         with([](TlsPeerOptions& o) { o.requestClientCertificate = true; }), true},
        {"ALPN selected", with([](TlsPeerOptions& o) { o.alpn = "h2"; }), true, "h2"},
        {"ALPN not offered", with([](TlsPeerOptions& o) { o.alpn = "h3"; }), false},
        {"unknown message skipped", with([](TlsPeerOptions& o) { o.editFlight = Unknown(100); }),
         true},
        {"bad Finished",
         with([](TlsPeerOptions& o) { o.editFinished = [](TlsBytes& b) { b[0] ^= 1; }; }), false},
        {"short Finished",
         with([](TlsPeerOptions& o) { o.editFinished = [](TlsBytes& b) { b.pop_back(); }; }),
         false},
        {"no EncryptedExtensions", with([](TlsPeerOptions& o) { o.editFlight = Drop(8); }), false},
        {"Certificate without CertificateVerify",
         with([](TlsPeerOptions& o) { o.editFlight = Drop(15); }), false},
        {"CertificateVerify without Certificate",
         with([](TlsPeerOptions& o) { o.editFlight = Drop(11); }), false},
        {"a ticket after Finished in the same record", with([](TlsPeerOptions& o) {
             // A well-formed ticket body: lifetime 1, age add 0, an empty nonce, the one-byte
             // ticket "x" and no extensions. The row fails because of where the ticket stands, not
             // what it holds: the keys change after Finished, so no handshake message may follow
             // it in its record.
             o.editFlight = Append(4, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'x', 0, 0}, false);
             o.flightRecordSizes = {16000};
         }),
         false},
        {"flight of exactly 1 MiB", with([&](TlsPeerOptions& o) {
             // CertificateVerify (Ed25519: 68) and Finished (32) are filled in later;
             // the unknown message makes the flight exactly 1 MiB.
             o.editFlight = [](std::vector<TlsPeerMessage>& flight) {
                 // Adds up the other messages with their 4-byte headers, using the final sizes for
                 // the two that are still unfilled. If they came to 600 bytes, the unknown body
                 // would be 1048576 - 600 - 4 = 1047972 and the total exactly 1 MiB.
                 size_t others = 0;
                 for (const TlsPeerMessage& m : flight)
                     others += 4 + (m.type == 20 ? 32 : m.type == 15 ? 68 : m.body.size());
                 flight.insert(flight.begin() + 1,
                               {0xFE, TlsBytes((1 << 20) - others - 4, 0x33), false});
             };
             // 64 records of 16384 bytes, the largest plaintext TLS allows in a record, hold
             // exactly 1 MiB.
             cutEvery16k(o);
         }),
         true},
        {"flight above 1 MiB", with([&](TlsPeerOptions& o) {
             // This message alone is one byte over 1 MiB. 65 records hold 1064960 bytes, which
             // leaves 16383 for the rest of the flight.
             o.editFlight = Unknown((1 << 20) + 1);
             o.flightRecordSizes.assign(65, 16384);
         }),
         false},
    };
}

TEST(ZTlsFlightPeer, Table) {
    for (const FlightRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        TlsPeerOptions options = row.options;
        // A client that gives up sends no Finished, so the peer must not wait for one.
        if (!row.completes) options.readClientFlight = false;
        TlsScriptedPeer peer;
        std::string log;
        TlsPeerScript script = {TlsPeer::Handshake(options)};
        if (row.completes) script.push_back(TlsPeer::Echo(4));
        ASSERT_TRUE(peer.Start({script}, &log)) << log;
        NetLoop net;
        // Starts as the opposite of what is expected, so a row whose lambda returns early cannot
        // pass by accident.
        bool completed = !row.completes;
        std::string alpn, echoed;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), peer.Port());
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            const char* names[] = {"http/1.1", "h2"};
            c.SetAlpn(names, 2);
            completed = ZTlsConnectionSeam::RunHello13(&c, stream, "peer.test", 5000) &&
                        ZTlsConnectionSeam::RunFlights13(&c, 5000);
            alpn = c.NegotiatedAlpn();
            if (!completed) return;
            char buffer[16];
            c.Write("ping", 4);
            int32_t n = c.Read(buffer, sizeof buffer, 5000);
            echoed.assign(buffer, size_t(n > 0 ? n : 0));
        });
        EXPECT_EQ(completed, row.completes);
        bool peerOk = peer.Finish(&log);
        // The client leaves a failing row in the middle of the script, so the peer's own verdict
        // says nothing there.
        if (!row.completes) continue;
        EXPECT_TRUE(peerOk) << log;
        EXPECT_EQ(alpn, row.alpn);
        EXPECT_EQ(echoed, "ping");
    }
}

} // namespace
