// The session's answer to each frame a peer may send wrongly, as one table:
// the frame (built by python3-hyperframe, header blocks by python3-hpack),
// what the session sends back, what Feed returns and whether it is dead.
#include "Http2TestUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

using namespace h2test;

// Every input frame of the table by name, as hex.
const char* kFrames = R"(
from hyperframe.frame import *
from hpack import Encoder

def block(headers):
    return Encoder().encode(headers)

def ext(type, flags, stream, body):
    f = ExtensionFrame(type, stream, flag_byte=flags, body=body)
    f.body_len = len(body)
    return f.serialize()

def cat(*frames):
    return b''.join(f if isinstance(f, bytes) else f.serialize() for f in frames)

def wu(stream, inc):
    return WindowUpdateFrame(stream, window_increment=inc)

def settings(pairs):
    return SettingsFrame(0, settings=pairs)

def headers(stream, hdrs, flags):
    return HeadersFrame(stream, data=block(hdrs), flags=flags)

status = [(':status', '200')]
many = status + [('x-f%d' % i, 'v') for i in range(64)]
some = block(many[:30])
rst0 = RstStreamFrame(1, error_code=8); rst0.stream_id = 0
out = {
  'settings': cat(settings({})),
  'ping': cat(PingFrame(0, opaque_data=b'12345678')),
  'ping_ack': cat(PingFrame(0, opaque_data=b'12345678', flags=['ACK'])),
  'oversize': cat(DataFrame(1, data=b'x' * 16385)),
  'data_unknown': cat(DataFrame(3, data=b'x')),
  'data_half_closed': cat(DataFrame(1, data=b'x')),
  'headers_closed': cat(headers(1, status, ['END_HEADERS'])),
  'rst_256': cat(*[RstStreamFrame(2 * i + 1, error_code=8) for i in range(256)]),
  'rst_257': cat(*[RstStreamFrame(2 * i + 1, error_code=8) for i in range(257)]),
  'ping_256': cat(*[PingFrame(0, opaque_data=b'12345678')] * 256),
  'ping_257': cat(*[PingFrame(0, opaque_data=b'12345678')] * 257),
  'ping_ack_300': cat(*[PingFrame(0, opaque_data=b'12345678', flags=['ACK'])] * 300),
  'settings_256': cat(*[settings({})] * 256),
  'settings_257': cat(*[settings({})] * 257),
  'settings_ack_300': cat(*[SettingsFrame(0, flags=['ACK'])] * 300),
  'continuation_16': cat(HeadersFrame(1, data=some[:10]),
                         *[ContinuationFrame(1, data=some[10 + i:11 + i]) for i in range(15)],
                         ContinuationFrame(1, data=some[25:], flags=['END_HEADERS'])),
  'continuation_17': cat(HeadersFrame(1, data=b''), *[ContinuationFrame(1) for i in range(17)]),
  'connection_window': cat(wu(0, 0x7FFFFFFF)),
  'initial_window': cat(wu(1, 0x7FFFFFFF - 65535), settings({4: 65536})),
  'stream_window': cat(wu(1, 0x7FFFFFFF)),
  'rst_stream0': cat(rst0),
  'rst_len5': ext(3, 0, 1, b'12345'),
  'ping_len7': ext(6, 0, 0, b'1234567'),
  'ping_stream1': ext(6, 0, 1, b'12345678'),
  'settings_stream1': ext(4, 0, 1, b''),
  'settings_len5': ext(4, 0, 0, b'12345'),
  'settings_ack_payload': ext(4, 1, 0, b'\0\3\0\0\0\1'),
  'window_update_len3': ext(8, 0, 0, b'123'),
  'window_update_zero': cat(wu(0, 0)),
  'window_update_zero_stream': cat(wu(1, 0)),
  'priority_len4': ext(2, 0, 1, b'1234'),
  'priority_stream0': ext(2, 0, 0, b'\0\0\0\1\x10'),
  'priority_self': cat(PriorityFrame(3, depends_on=3)),
  'headers_self': cat(HeadersFrame(1, data=block(status), depends_on=1,
                                   flags=['END_HEADERS', 'PRIORITY'])),
  'headers_stream0': ext(1, 4, 0, block(status)),
  'goaway_len7': ext(7, 0, 0, b'1234567'),
  'goaway_stream1': ext(7, 0, 1, b'12345678'),
  'data_bad_padding': ext(0, 8, 1, b'\x06abcde'),
  'data_padding_only': ext(0, 8, 1, b''),
  'initial_window_too_big': cat(settings({4: 0x80000000})),
  'frame_size_too_small': cat(settings({5: 16383})),
  'frame_size_too_big': cat(settings({5: 16777216})),
  'frame_size_largest': cat(settings({5: 16777215})),
  'push_odd': cat(PushPromiseFrame(1, promised_stream_id=3, data=block(status),
                                   flags=['END_HEADERS'])),
  'push_zero': cat(PushPromiseFrame(1, promised_stream_id=2, data=block(status),
                                    flags=['END_HEADERS'])).replace(b'\0\0\0\2', b'\0\0\0\0', 1),
  'push_short': ext(5, 4, 1, b'\0\0\2'),
  'push_no_slot': cat(PushPromiseFrame(1, promised_stream_id=2,
                                       data=block([(':method', 'GET'), (':path', '/')]),
                                       flags=['END_HEADERS'])),
  'other_in_block': cat(HeadersFrame(1, data=block(status)), PingFrame(0, opaque_data=b'1')),
  'other_stream_in_block': cat(HeadersFrame(1, data=block(status)),
                               ContinuationFrame(3, data=b'', flags=['END_HEADERS'])),
  'continuation_alone': cat(ContinuationFrame(1, data=block(status), flags=['END_HEADERS'])),
  'hpack_index0': ext(1, 4, 1, b'\x80'),
  'hpack_upper_case': ext(1, 4, 1, b'\x00\x01X\x01v'),
  'fields_64': cat(headers(1, many[:64], ['END_HEADERS'])),
  'fields_65': cat(headers(1, many, ['END_HEADERS'])),
  'headers_no_slot': cat(headers(2, status, ['END_HEADERS'])),
  'unknown_type': ext(10, 0, 0, b'abc'),
  'unknown_in_block': cat(HeadersFrame(1, data=block(status)), ext(10, 0, 1, b'abc')),
  'goaway_error': cat(GoAwayFrame(0, last_stream_id=1, error_code=2, additional_data=b'x')),
  'goaway_graceful': cat(GoAwayFrame(0, last_stream_id=1, error_code=0)),
}
for k, v in out.items():
    print(k, v.hex())
)";

// Python runs once, at the first call, and all tests share the result. A failed run is only
// recorded here; the lookups in the tests then stop on the missing names.
const std::map<std::string, std::string>& Frames() {
    static std::map<std::string, std::string> frames = [] {
        int code = -1;
        std::string text = ztest::RunPython(kFrames, "", &code);
        EXPECT_EQ(code, 0) << text;
        std::map<std::string, std::string> m;
        std::istringstream lines(text);
        std::string name, hex;
        // Names and hex are paired by whitespace alone. This holds because every entry contains at
        // least one 9-byte frame header, so its hex is never empty and cannot shift the pairs.
        while (lines >> name >> hex)
            m[name] = hex;
        return m;
    }();
    return frames;
}

// Eight digits with the highest first, which is the big-endian order of the wire; the ninth char
// holds the terminator.
std::string Word(uint32_t v) {
    char b[9];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The payload is the last stream id, the error code and the optional debug text, 8 + debug.size()
// bytes in all. With "rapid PING flood" that is 8 + 16 = 24, so the length field reads 000018.
std::string GoAway(uint32_t last, uint32_t code, const std::string& debug = "") {
    std::string frame =
        ztest::ToHex(Frame(kZHttp2GoAway, 0, 0, std::vector<uint8_t>(8 + debug.size())));
    // A frame with a zeroed payload of the right size supplies the length; its first 18 hex digits
    // are the 9-byte header, and the real payload replaces the rest.
    return frame.substr(0, 18) + Word(last) + Word(code) +
           ztest::ToHex(reinterpret_cast<const uint8_t*>(debug.data()), debug.size());
}

// The constant is length 4, type 3 and no flags. Rst(1, 5) gives 0000040300, then 00000001 and
// 00000005.
std::string Rst(uint32_t stream, uint32_t code) {
    return "0000040300" + Word(stream) + Word(code);
}

// The answer to the pings of the table: length 8, type 6, the ACK flag, stream 0, and the same
// eight bytes "12345678" sent back.
const char kPingAck[] = "0000080601000000003132333435363738";
const char kSettingsAck[] = "000000040100000000";

std::string Repeat(const std::string& hex, int times) {
    std::string out;
    for (int i = 0; i < times; i++)
        out += hex;
    return out;
}

// States the rows start from.
using Setup = std::function<void(Started*)>;

// Leaves stream 1 with its request complete and no response yet.
void Get(Started* t) {
    t->Get();
}
// The byte 0x88 is the HPACK form of ":status: 200". Without the end-of-stream flag DATA is still
// due, so in the padding rows the padding is the only thing wrong.
void FailureResponse(Started* t) { // stream 1 waiting for its body
    t->Get();
    Feed(&t->session, Frame(kZHttp2Headers, kZHttp2FlagEndHeaders, 1, {0x88}));
}
// The stream is not yet closed, as the request side stays open. Late DATA on it therefore costs
// only a RST_STREAM, while HEADERS on the stream left by Closed ends the connection.
void HalfClosedRemote(Started* t) { // a request body still to send, the response complete
    Open(&t->session, {{":method", "POST"}}, false);
    Feed(&t->session,
         Frame(kZHttp2Headers, kZHttp2FlagEndHeaders | kZHttp2FlagEndStream, 1, {0x88}));
}
// Both directions have ended: the GET carried its end-of-stream flag and so does the response.
void Closed(Started* t) {
    t->Get();
    Feed(&t->session,
         Frame(kZHttp2Headers, kZHttp2FlagEndHeaders | kZHttp2FlagEndStream, 1, {0x88}));
}
// With no slot left, a pushed stream is turned down with an event and the session goes on, whereas
// HEADERS on stream 2, which was never promised, make Feed fail.
void Full(Started* t) { // 16 streams in use, none closed
    for (int i = 0; i < 16; i++)
        t->Get();
}

struct Row {
    const char* frame;
    // Null means a session that has only been started, with no stream opened.
    Setup setup;
    std::string sent; // hex of everything the session queued for the frame
    // Feed's result and the dead flag are independent. Many malformed frames make Feed return
    // false without marking the session dead, and a GOAWAY with an error is taken with true yet
    // leaves it dead.
    bool feed;
    bool dead;
    std::string events; // kinds of the events queued for the frame
};

// One digit per event in order of arrival, which needs kinds from 0 to 9; an empty string means no
// event.
std::string Kinds(ZHttp2Session* s) {
    std::string out;
    for (const Event& e : Events(s))
        out += char('0' + e.kind);
    return out;
}

TEST(Http2SessionFailures, EachFrameGetsItsAnswer) {
    const std::string none;
    // Limits are tested on both sides: 256 and 257 frames for the floods, 16 and 17 CONTINUATION
    // frames, 64 and 65 fields. "oversize" is one byte above the default frame size of 16384. In
    // "initial_window" the update lifts stream 1 from 65535 to exactly 0x7FFFFFFF, which is
    // allowed; raising the initial size to 65536 then adds 1 to it and overflows, ending the
    // connection. An update overflowing a single stream, as in "stream_window", resets only that
    // stream.
    const std::vector<Row> rows = {
        {"settings", nullptr, "000000040100000000", true, false, ""},
        {"ping", nullptr,
         "000008060100000000"
         "3132333435363738",
         true, false, ""},
        {"ping_ack", nullptr, none, true, false, ""},
        {"oversize", Get, GoAway(1, kZHttp2FrameSizeError), false, true, ""},
        {"data_unknown", Get, none, false, false, ""},
        {"data_half_closed", HalfClosedRemote, Rst(1, kZHttp2StreamClosedError), false, false, ""},
        {"headers_closed", Closed, GoAway(1, 5, "HEADERS on closed stream"), false, true, ""},
        {"rst_256", nullptr, none, true, false, ""},
        {"rst_257", nullptr, GoAway(0, 11, "rapid RST_STREAM flood"), false, true, ""},
        // PING and SETTINGS cost an answer each and move no stream on:
        // limited as RST_STREAM is; acknowledgements cost nothing.
        {"ping_256", nullptr, Repeat(kPingAck, 256), true, false, ""},
        {"ping_257", nullptr, Repeat(kPingAck, 256) + GoAway(0, 11, "rapid PING flood"), false,
         true, ""},
        {"ping_ack_300", nullptr, none, true, false, ""},
        {"settings_256", nullptr, Repeat(kSettingsAck, 256), true, false, ""},
        {"settings_257", nullptr, Repeat(kSettingsAck, 256) + GoAway(0, 11, "rapid SETTINGS flood"),
         false, true, ""},
        {"settings_ack_300", nullptr, none, true, false, ""},
        {"continuation_16", Get, none, true, false, "1"},
        {"continuation_17", Get, GoAway(1, 11, "excessive CONTINUATION frames"), false, true, ""},
        {"connection_window", nullptr, GoAway(0, 3, "window overflow"), false, true, ""},
        {"initial_window", Get, GoAway(1, 3, "window overflow"), false, true, ""},
        {"stream_window", Get, Rst(1, kZHttp2FlowControlError), true, false, "3"},
        {"rst_stream0", nullptr, none, false, false, ""},
        {"rst_len5", Get, none, false, false, ""},
        {"ping_len7", nullptr, none, false, false, ""},
        {"ping_stream1", nullptr, none, false, false, ""},
        {"settings_stream1", nullptr, none, false, false, ""},
        {"settings_len5", nullptr, none, false, false, ""},
        {"settings_ack_payload", nullptr, none, false, false, ""},
        {"window_update_len3", nullptr, none, false, false, ""},
        {"window_update_zero", nullptr, none, false, false, ""},
        {"window_update_zero_stream", Get, none, false, false, ""},
        {"priority_len4", nullptr, none, false, false, ""},
        {"priority_stream0", nullptr, none, false, false, ""},
        {"priority_self", nullptr, none, false, false, ""},
        {"headers_self", Get, none, false, false, ""},
        {"headers_stream0", nullptr, none, false, false, ""},
        {"goaway_len7", nullptr, none, false, false, ""},
        {"goaway_stream1", nullptr, none, false, false, ""},
        {"data_bad_padding", FailureResponse, none, false, false, ""},
        {"data_padding_only", FailureResponse, none, false, false, ""},
        {"initial_window_too_big", nullptr, none, false, false, ""},
        {"frame_size_too_small", nullptr, none, false, false, ""},
        {"frame_size_too_big", nullptr, none, false, false, ""},
        {"frame_size_largest", nullptr, "000000040100000000", true, false, ""},
        {"push_odd", Get, none, false, false, ""},
        {"push_zero", Get, none, false, false, ""},
        {"push_short", Get, none, false, false, ""},
        {"push_no_slot", Full, none, true, false, "5"},
        {"other_in_block", Get, none, false, false, ""},
        {"other_stream_in_block", Get, none, false, false, ""},
        {"continuation_alone", Get, none, false, false, ""},
        {"hpack_index0", Get, none, false, false, ""},
        {"hpack_upper_case", Get, none, false, false, ""},
        {"fields_64", Get, none, true, false, "1"},
        {"fields_65", Get, none, false, false, ""},
        {"headers_no_slot", Full, none, false, false, ""},
        {"unknown_type", nullptr, none, true, false, ""},
        {"unknown_in_block", Get, none, false, false, ""},
        {"goaway_error", Get, none, true, true, "4"},
        {"goaway_graceful", Get, none, true, false, "4"},
    };
    const auto& frames = Frames();
    // Equal counts, together with the lookup of each row below, make a frame added to the script
    // without its row fail here.
    ASSERT_EQ(frames.size(), rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        ASSERT_TRUE(frames.count(row.frame));
        // Each row gets its own session, so a dead or half-fed one cannot influence the next.
        Started t;
        if (row.setup) row.setup(&t);
        // The setup queues request frames and response events of its own; both queues are emptied
        // so that the comparisons see only what the tested frame caused.
        TakeAll(&t.session);
        Events(&t.session);
        // Rows with several frames are fed in one call, so the result covers the whole run.
        // Answers queued before the failure still count: "ping_257" expects 256 acknowledgements
        // ahead of the GOAWAY.
        EXPECT_EQ(Feed(&t.session, ztest::FromHex(frames.at(row.frame))), row.feed);
        EXPECT_EQ(TakeAll(&t.session), row.sent);
        EXPECT_EQ(t.session.IsDead(), row.dead);
        EXPECT_EQ(Kinds(&t.session), row.events);
    }
}

// The event carries the last stream id and the error code of the GOAWAY, 1 and 2 in the script.
TEST(Http2SessionFailures, ErrorGoAwayRefusesWhatFollows) {
    Started t;
    t.Get();
    ASSERT_TRUE(Feed(&t.session, ztest::FromHex(Frames().at("goaway_error"))));
    std::vector<Event> e = Events(&t.session);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].stream, 1);
    EXPECT_EQ(e[0].value, 2);
    // Stream id 0 is the refusal, as no request can be opened on stream 0.
    EXPECT_EQ(t.Get(), 0);
    // The same ping is accepted and answered by a live session in the table, so the refusal comes
    // from the session's state and not from the frame.
    EXPECT_FALSE(Feed(&t.session, ztest::FromHex(Frames().at("ping"))));
}

TEST(Http2SessionFailures, MoreThan32MiBUnprocessedEndsTheSession) {
    Started t;
    // Eight of the nine header bytes, announcing a payload of 0x4000, so nothing can be processed
    // yet and the bytes have to be kept.
    std::vector<uint8_t> header = {0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(Feed(&t.session, header)); // a frame header still incomplete
    // 0x2000000 - 8 + 1 is 33554425 bytes, which is below 32 MiB on its own. Only with the 8 bytes
    // already held does the total reach 33554433, one above the limit, so the test fails if the
    // held bytes are not counted.
    std::vector<uint8_t> big(0x2000000 - header.size() + 1, 0);
    EXPECT_FALSE(Feed(&t.session, big));
    // No stream was opened, so the last stream id is 0, and this GOAWAY carries no debug text.
    EXPECT_EQ(TakeAll(&t.session), GoAway(0, kZHttp2FlowControlError));
    EXPECT_TRUE(t.session.IsDead());
}

} // namespace
