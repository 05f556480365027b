// Read and Write of an established TLS 1.3 connection against the scripted
// peer, one table: alerts, post-handshake messages, record framing, stream
// failures, sequence numbers, record sizes and closing. Both sides get the
// same application keys, the client through its test seam.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZNetError.h"
#include "ZNetTestLoop.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace ztest;

struct ReadWriteRow {
    const char* name;
    uint16_t suite;
    TlsPeerScript peer; // after the keys are in use
    std::function<void(ZTlsConnection*)> client;
    std::function<void(ZTls13Epoch&)> keys = nullptr; // changes both sides' keys first
};

std::string ReadText(ZTlsConnection* c, uint32_t timeoutMs = 5000) {
    char buffer[256];
    int32_t n = c->Read(buffer, sizeof buffer, timeoutMs);
    return n > 0 ? std::string(buffer, size_t(n)) : "<" + std::to_string(n) + ">";
}

TlsBytes Bytes(size_t count, uint32_t seed) {
    return SeededBytes(seed, count);
}

TlsBytes Ticket() {
    TlsBytes body = {0, 0, 0x1c, 0x20, 1, 2, 3, 4, 2, 0, 1, 0, 3, 'a', 'b', 'c', 0, 0};
    return HandshakeMessage(4, body);
}

// A NewSessionTicket of `total` bytes with its header, in records of up to
// 16384 bytes; `extra` bytes of a next message share the last record.
std::vector<TlsPeerRecord> BigTicket(size_t total, size_t extra) {
    TlsBytes message = HandshakeMessage(4, TlsBytes(total - 4, 0x5a));
    message.resize(message.size() + extra, 4);
    std::vector<TlsPeerRecord> records;
    size_t at = 0, first = extra > 0 ? 16383 : 16384;
    for (size_t size = first; at < message.size(); size = 16384) {
        size_t end = std::min(message.size(), at + size);
        records.push_back({22, TlsBytes(message.begin() + long(at), message.begin() + long(end))});
        at = end;
    }
    return records;
}

void ExpectText(ZTlsConnection* c, const std::string& text) {
    EXPECT_EQ(ReadText(c), text);
}

std::function<void(ZTlsConnection*)> Reads(std::string text) {
    return [text](ZTlsConnection* c) { ExpectText(c, text); };
}

std::function<void(ZTlsConnection*)> ReadFails(int32_t result, bool closed) {
    return [result, closed](ZTlsConnection* c) {
        EXPECT_EQ(ReadText(c), "<" + std::to_string(result) + ">");
        EXPECT_EQ(c->IsClosed(), closed);
    };
}

std::vector<ReadWriteRow> Rows() {
    TlsBytes big = Bytes(40000, 3), full = Bytes(16384, 4);
    TlsBytes ticket = Ticket();
    TlsBytes half1(ticket.begin(), ticket.begin() + 7), half2(ticket.begin() + 7, ticket.end());
    TlsBytes overlong(16646, 0);
    overlong[0] = 23, overlong[1] = 3, overlong[2] = 3, overlong[3] = 0x41, overlong[4] = 0x01;
    return {
        {"application data", 0x1301, {TlsPeer::SendData(Ascii("hello"))}, Reads("hello")},
        {"user_canceled is skipped",
         0x1301,
         {TlsPeer::SendAlert(1, 90), TlsPeer::SendData(Ascii("data"))},
         Reads("data")},
        {"close_notify gives 0, then -1",
         0x1301,
         {TlsPeer::SendAlert(1, 0)},
         [](ZTlsConnection* c) {
             EXPECT_EQ(ReadText(c), "<0>");
             EXPECT_TRUE(c->IsClosed());
             EXPECT_EQ(ReadText(c), "<-1>");
         }},
        {"a fatal alert", 0x1302, {TlsPeer::SendAlert(2, 40)}, ReadFails(-51, true)},
        {"a warning alert other than user_canceled",
         0x1301,
         {TlsPeer::SendAlert(1, 42)},
         ReadFails(-51, true)},
        {"an alert of three bytes",
         0x1301,
         {TlsPeer::Send({{21, {1, 0, 0}}})},
         ReadFails(-51, true)},
        {"KeyUpdate not requested",
         0x1303,
         {TlsPeer::SendKeyUpdate(false), TlsPeer::SendData(Ascii("new keys"))},
         Reads("new keys")},
        {"KeyUpdate requested is answered before our keys change",
         0x1302,
         {TlsPeer::SendKeyUpdate(true), TlsPeer::SendData(Ascii("after")),
          TlsPeer::ExpectKeyUpdate(0), TlsPeer::ExpectData(Ascii("reply"))},
         [](ZTlsConnection* c) {
             ExpectText(c, "after");
             EXPECT_EQ(ZTlsConnectionSeam::Application(c).clientSequence, 0u);
             EXPECT_EQ(c->Write("reply", 5), 5);
         }},
        {"KeyUpdate with request 2",
         0x1301,
         {TlsPeer::Send({{22, {24, 0, 0, 1, 2}}})},
         ReadFails(-51, false)},
        {"KeyUpdate of two bytes",
         0x1301,
         {TlsPeer::Send({{22, {24, 0, 0, 2, 0, 0}}})},
         ReadFails(-51, false)},
        {"a NewSessionTicket is read and dropped",
         0x1301,
         {TlsPeer::Send({{22, ticket}}), TlsPeer::SendData(Ascii("x"))},
         Reads("x")},
        {"a ticket split over two records",
         0x1301,
         {TlsPeer::Send({{22, half1}, {22, half2}}), TlsPeer::SendData(Ascii("x"))},
         Reads("x")},
        {"a ticket and a KeyUpdate in one record",
         0x1301,
         {[ticket](TlsPeerSession& s) {
              TlsBytes both = ticket;
              PutBytes(&both, {24, 0, 0, 1, 0});
              return s.Send({22, both}) && s.UpdateServerKeys();
          },
          TlsPeer::SendData(Ascii("x"))},
         Reads("x")},
        {"data while a handshake message is incomplete",
         0x1301,
         {TlsPeer::Send({{22, half1}}), TlsPeer::SendData(Ascii("x"))},
         ReadFails(-51, false)},
        {"an unexpected handshake message",
         0x1301,
         {TlsPeer::Send({{22, HandshakeMessage(8, {0, 0})}})},
         ReadFails(-51, false)},
        {"a message length above 0xFFFFC",
         0x1301,
         {TlsPeer::Send({{22, {4, 0x0F, 0xFF, 0xFD}}})},
         ReadFails(-51, false)},
        {"a ticket of exactly 1 MiB",
         0x1301,
         {TlsPeer::Send(BigTicket(1 << 20, 0)), TlsPeer::SendData(Ascii("x"))},
         Reads("x")},
        {"post-handshake bytes above 1 MiB",
         0x1301,
         {TlsPeer::Send(BigTicket(1 << 20, 1))},
         ReadFails(-51, false)},
        {"an empty application record is skipped",
         0x1301,
         {TlsPeer::Send({{23, {}}}), TlsPeer::SendData(Ascii("x"))},
         Reads("x")},
        {"padding is stripped",
         0x1303,
         {TlsPeer::Send({{23, Ascii("pad"), true, 200}})},
         Reads("pad")},
        {"a bad tag",
         0x1301,
         {TlsPeer::Send({{23, Ascii("x"), true, 0, 0, true}})},
         ReadFails(-1, false)},
        {"a record length of 16641", 0x1301, {TlsPeer::SendRaw(overlong)}, ReadFails(-1, false)},
        {"a record length of 0",
         0x1301,
         {TlsPeer::SendRaw({23, 3, 3, 0, 0})},
         ReadFails(-1, false)},
        {"a plaintext handshake record",
         0x1301,
         {TlsPeer::Send({{22, ticket, false}})},
         ReadFails(-1, false)},
        {"one byte per TCP write",
         0x1302,
         {TlsPeer::Chunked(1, 1), TlsPeer::SendData(Ascii("split"))},
         Reads("split")},
        {"records coalesced in one TCP write",
         0x1301,
         {TlsPeer::SendCoalesced(
             {{23, Ascii("one")}, {21, {1, 90}}, {22, ticket}, {23, Ascii("two")}})},
         [](ZTlsConnection* c) {
             ExpectText(c, "one");
             ExpectText(c, "two");
         }},
        {"end of stream", 0x1301, {TlsPeer::Close()}, ReadFails(-1, false)},
        {"a reset",
         0x1301,
         {TlsPeer::Close(true)},
         [](ZTlsConnection* c) {
             char b[8];
             EXPECT_LT(c->Read(b, 8, 5000), 0);
         }},
        {"a read time-out leaves the connection usable",
         0x1301,
         {TlsPeer::Pause(300), TlsPeer::SendData(Ascii("late"))},
         [](ZTlsConnection* c) {
             EXPECT_EQ(ReadText(c, 50), "<" + std::to_string(kZNetErrTimedOut) + ">");
             ExpectText(c, "late");
         }},
        {"a small buffer takes a record in pieces",
         0x1302,
         {TlsPeer::SendData(full)},
         [full](ZTlsConnection* c) {
             TlsBytes got;
             uint8_t piece[1000];
             while (got.size() < full.size()) {
                 int32_t n = c->Read(piece, sizeof piece, 5000);
                 ASSERT_GT(n, 0);
                 got.insert(got.end(), piece, piece + n);
             }
             EXPECT_EQ(got, full);
         }},
        {"an exhausted server sequence number",
         0x1301,
         {TlsPeer::SendData(Ascii("x"))},
         ReadFails(-1, false),
         [](ZTls13Epoch& k) { k.serverSequence = ZTls13::kExhausted; }},
        {"Write of 40000 bytes in three records",
         0x1303,
         {TlsPeer::ExpectData(big, {16384, 16384, 7232})},
         [big](ZTlsConnection* c) { EXPECT_EQ(c->Write(big.data(), 40000), 40000); }},
        {"Write with an exhausted client sequence number",
         0x1301,
         {},
         [big](ZTlsConnection* c) {
             EXPECT_EQ(c->Write(big.data(), 40000), -1);
             EXPECT_EQ(c->WriteRecord(big.data(), 10), -1);
         },
         [](ZTls13Epoch& k) { k.clientSequence = ZTls13::kExhausted; }},
        {"Write stops where the sequence number runs out",
         0x1301,
         {TlsPeer::ExpectData(TlsBytes(big.begin(), big.begin() + 16384))},
         [big](ZTlsConnection* c) { EXPECT_EQ(c->Write(big.data(), 40000), 16384); },
         [](ZTls13Epoch& k) { k.clientSequence = ZTls13::kExhausted - 1; }},
        {"Close sends close_notify once",
         0x1301,
         {TlsPeer::ExpectCloseNotify(), TlsPeer::ExpectEndOfStream()},
         [](ZTlsConnection* c) {
             c->Close();
             c->Close();
             EXPECT_FALSE(ZTlsConnectionSeam::HasStream(c));
             EXPECT_EQ(ReadText(c), "<-1>");
             EXPECT_EQ(c->Write("x", 1), -1);
         }},
        {"Write refuses bad arguments",
         0x1301,
         {},
         [](ZTlsConnection* c) {
             EXPECT_EQ(c->Write(nullptr, 3), -1);
             EXPECT_EQ(c->Write("x", 0), -1);
             EXPECT_EQ(c->WriteRecord(reinterpret_cast<const uint8_t*>("x"), 16385), -1);
             char b[4];
             EXPECT_EQ(c->Read(nullptr, 4, 10), -1);
             EXPECT_EQ(c->Read(b, 0, 10), -1);
         }},
    };
}

void RunRow(const ReadWriteRow& row) {
    ZTls13Epoch keys = TestApplicationKeys(row.suite, 77);
    if (row.keys) row.keys(keys);
    TlsPeerScript script = {TlsPeer::UseKeys(row.suite, keys)};
    script.insert(script.end(), row.peer.begin(), row.peer.end());
    TlsScriptedPeer peer;
    std::string error;
    ASSERT_TRUE(peer.Start({script}, &error)) << error;
    NetLoop loop;
    loop.Run([&] {
        ZTlsConnection* c = ConnectWithKeys(loop.Loop(), peer.Port(), row.suite, keys);
        ASSERT_NE(c, nullptr);
        row.client(c);
        delete c;
    });
    std::string log;
    EXPECT_TRUE(peer.Finish(&log)) << log;
}

TEST(ZTlsConnectionReadWrite, Table) {
    for (const ReadWriteRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        RunRow(row);
    }
}

// Each suite carries data both ways.
TEST(ZTlsConnectionReadWrite, EchoOnEverySuite) {
    for (uint16_t suite : {0x1301, 0x1302, 0x1303}) {
        SCOPED_TRACE(suite);
        RunRow({"echo", suite, {TlsPeer::Echo(4)}, [](ZTlsConnection* c) {
                    EXPECT_EQ(c->Write("ping", 4), 4);
                    ExpectText(c, "ping");
                }});
    }
}

} // namespace
