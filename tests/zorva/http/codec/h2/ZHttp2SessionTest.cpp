// The session's own octets and bookkeeping: what a fresh session sends,
// window top-ups, slots, stream limits, sending under windows and frame
// sizes, and the GOAWAY it sends.
#include "Http2TestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace h2test;

// A response HEADERS block: ":status 200" (static index 8).
std::vector<uint8_t> Status200(uint32_t stream, uint8_t extraFlags = 0) {
    // An indexed field leaves the dynamic table alone, so tests can send this block as often as
    // they like, also as trailers, without shifting the HPACK state.
    return Frame(kZHttp2Headers, kZHttp2FlagEndHeaders | extraFlags, stream, {0x88});
}

// `length` is the whole payload, without padding, and so exactly what flow control charges.
std::vector<uint8_t> Data(uint32_t stream, size_t length, uint8_t flags = 0) {
    return Frame(kZHttp2Data, flags, stream, std::vector<uint8_t>(length, 'x'));
}

// One six-octet entry, big-endian: id 3 with value 100 is 00 03 00 00 00 64. The session answers
// with a SETTINGS ACK, so tests that compare output drain it first.
std::vector<uint8_t> Setting(uint16_t id, uint32_t value) {
    return Frame(kZHttp2Settings, 0, 0,
                 {uint8_t(id >> 8), uint8_t(id), uint8_t(value >> 24), uint8_t(value >> 16),
                  uint8_t(value >> 8), uint8_t(value)});
}

// Stream 0 addresses the connection window. An increment of 1000 is 00 00 03 e8.
std::vector<uint8_t> WindowUpdate(uint32_t stream, uint32_t increment) {
    return Frame(kZHttp2WindowUpdate, 0, stream,
                 {uint8_t(increment >> 24), uint8_t(increment >> 16), uint8_t(increment >> 8),
                  uint8_t(increment)});
}

// Each TakeOutput returns one queued chunk, so this fixes both the octets and their order:
// preface, SETTINGS, WINDOW_UPDATE.
TEST(Http2Session, FreshSessionSendsPrefaceThenSettings) {
    ZHttp2Session s;
    EXPECT_FALSE(s.Feed(reinterpret_cast<const uint8_t*>("x"), 1)); // not started
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(Hex(s.TakeOutput()), "505249202a20485454502f322e300d0a0d0a534d0d0a0d0a");
    // Length 0x0c is two entries of six octets: INITIAL_WINDOW_SIZE (4) of 0x00800000 and
    // MAX_CONCURRENT_STREAMS (3) of 16.
    EXPECT_EQ(Hex(s.TakeOutput()), "00000c040000000000"
                                   "000400800000" // 8 MiB per stream
                                   "000300000010");
    // The connection window opened to 16 MiB.
    EXPECT_EQ(Hex(s.TakeOutput()), "000004080000000000"
                                   "00ff0001");
    EXPECT_TRUE(s.TakeOutput().IsNull());
    // SETTINGS cannot change the connection window, which starts at 65535, hence the
    // WINDOW_UPDATE: 65535 + 0x00ff0001 (16711681) = 16777216.
    EXPECT_EQ(s.ConnectionReceiveWindow(), 16 << 20);
    // A second Start is refused; the preface may go out once per connection.
    EXPECT_FALSE(s.Start());
}

TEST(Http2Session, FrameSplitOverFeedsIsHandledOnceComplete) {
    Started t;
    std::vector<uint8_t> ping = Frame(kZHttp2Ping, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    // The PING is 9 octets of header and 8 of payload. The loop feeds 16 of the 17, and the
    // session must keep them without answering.
    for (size_t i = 0; i + 1 < ping.size(); i++) {
        ASSERT_TRUE(t.session.Feed(&ping[i], 1));
        EXPECT_EQ(t.session.OutputCount(), 0u);
    }
    ASSERT_TRUE(t.session.Feed(&ping.back(), 1));
    // The answer repeats the payload with flag 01, ACK.
    EXPECT_EQ(TakeAll(&t.session), "000008060100000000"
                                   "0102030405060708");
    // Two frames and a half in one call, the rest later.
    std::vector<uint8_t> bytes = Frame(kZHttp2Ping, 0, 0, {8, 7, 6, 5, 4, 3, 2, 1});
    std::vector<uint8_t> settings = Frame(kZHttp2Settings, 0, 0, {});
    bytes.insert(bytes.end(), settings.begin(), settings.end());
    // 12 octets are the third frame's header and 3 of its payload, so the cut falls inside the
    // payload. The 5 left over come in a later call.
    bytes.insert(bytes.end(), ping.begin(), ping.begin() + 12);
    ASSERT_TRUE(Feed(&t.session, bytes));
    // Answers to the two complete frames, in the order those arrived; nothing yet for the third.
    EXPECT_EQ(TakeAll(&t.session), "000008060100000000"
                                   "0807060504030201"
                                   "000000040100000000");
    ASSERT_TRUE(t.session.Feed(ping.data() + 12, uint32_t(ping.size() - 12)));
    EXPECT_EQ(TakeAll(&t.session), "000008060100000000"
                                   "0102030405060708");
    // A null pointer is accepted with length 0 and refused with any other length.
    EXPECT_TRUE(t.session.Feed(nullptr, 0));
    EXPECT_FALSE(t.session.Feed(nullptr, 1));
}

// `count` DATA frames of 16384 octets on the stream, fed one by one; false
// at the first one refused.
bool FeedFullFrames(ZHttp2Session* s, uint32_t stream, int count) {
    // 16384 is the largest payload HTTP/2 allows unless the receiver announces more.
    std::vector<uint8_t> frame = Data(stream, 16384);
    for (int i = 0; i < count; i++)
        if (!Feed(s, frame)) return false;
    return true;
}

// Windows are given back in large steps. 256 full frames are 4 MiB, half a stream's window, and
// 512 are 8 MiB, half the connection's, so the test stops one frame short of each mark and then
// crosses it.
TEST(Http2Session, ReceiveWindowsAreToppedUpAtHalf) {
    Started t;
    int32_t id = t.Get();
    ASSERT_EQ(id, 1);
    // Drops the request's HEADERS so that later comparisons see window updates alone.
    TakeAll(&t.session);
    ASSERT_TRUE(Feed(&t.session, Status200(1)));
    // Far more than the protocol's 65535 arrives before any WINDOW_UPDATE:
    // a large body does not wait on us every 32 KiB.
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 255));
    EXPECT_EQ(TakeAll(&t.session), "");
    // 8388608 - 4177920 = 4210688, still above half, so no update yet.
    EXPECT_EQ(t.session.Stream(1)->receiveWindow, (8 << 20) - 255 * 16384);
    // Half the stream's 8 MiB used: topped up.
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 1));
    // The increment 0x00400000 is the 4194304 octets used so far, which refills the window
    // completely.
    EXPECT_EQ(TakeAll(&t.session), "000004080000000001"
                                   "00400000");
    // Half the connection's 16 MiB used: both.
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 255));
    EXPECT_EQ(TakeAll(&t.session), "");
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 1));
    // Frame 512 brings both windows to half at once. The connection's update, 0x00800000, goes
    // first, then the stream's.
    EXPECT_EQ(TakeAll(&t.session), "000004080000000000"
                                   "00800000"
                                   "000004080000000001"
                                   "00400000");
    EXPECT_EQ(t.session.ConnectionReceiveWindow(), 16 << 20);
    EXPECT_EQ(t.session.Stream(1)->receiveWindow, 8 << 20);
}

TEST(Http2Session, PaddingIsChargedButNotDelivered) {
    Started t;
    t.Get();
    ASSERT_TRUE(Feed(&t.session, Status200(1)));
    // The first octet is the pad length. The payload is 1 + 3 + 200 = 204 octets, and flow control
    // counts them all, though not the 9 of the frame header. Charging just the 3 delivered would
    // let our count drift from the peer's.
    std::vector<uint8_t> payload = {200};
    payload.insert(payload.end(), 3, 'a');
    payload.insert(payload.end(), 200, 0);
    ASSERT_TRUE(Feed(&t.session, Frame(kZHttp2Data, kZHttp2FlagPadded, 1, payload)));
    std::vector<Event> e = Events(&t.session);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].kind, kZHttp2EventData);
    EXPECT_EQ(e[1].data, "aaa");
    EXPECT_EQ(t.session.ConnectionReceiveWindow(), (16 << 20) - 204);
    EXPECT_EQ(t.session.Stream(1)->receiveWindow, (8 << 20) - 204);
}

TEST(Http2Session, ResponseEndsTheStreamWithAClosedEvent) {
    Started t;
    t.Get();
    ASSERT_TRUE(Feed(&t.session, Status200(1)));
    ASSERT_TRUE(Feed(&t.session, Data(1, 5, kZHttp2FlagEndStream)));
    std::vector<Event> e = Events(&t.session);
    // Headers, data, closed. The end flag on the data event and the closed event are both
    // reported, the closed one last, with code 0.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, kZHttp2EventHeaders);
    EXPECT_EQ(e[0].headers[0].first, ":status");
    EXPECT_EQ(e[0].headers[0].second, "200");
    EXPECT_EQ(e[1].kind, kZHttp2EventData);
    EXPECT_TRUE(e[1].end);
    EXPECT_EQ(e[2].kind, kZHttp2EventStreamClosed);
    EXPECT_EQ(e[2].value, 0);
    EXPECT_EQ(t.session.ActiveStreamCount(), 0);
    // Trailers end it the same way.
    t.Get();
    ASSERT_TRUE(Feed(&t.session, Status200(3)));
    ASSERT_TRUE(Feed(&t.session, Status200(3, kZHttp2FlagEndStream)));
    e = Events(&t.session);
    // The headers, the trailers with the end flag, then closed.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(e[1].end);
    EXPECT_EQ(e[2].kind, kZHttp2EventStreamClosed);
}

TEST(Http2Session, LargeHeaderBlockArrivesAsOneEvent) {
    Started t;
    t.Get();
    // A literal without indexing, new name "x-big", value of 19990 octets.
    std::vector<uint8_t> block = {0x00, 0x05, 'x', '-', 'b', 'i', 'g', 0x7F};
    // HPACK's integer form: 0x7F says 127 with more to follow, then the rest goes out in groups of
    // 7 bits, lowest first, with the high bit set while more follow. 19863 becomes 97 9b 01, since
    // 23 + 27 * 128 + 1 * 16384 = 19863.
    uint32_t n = 19990 - 127;
    while (n >= 128) {
        block.push_back(uint8_t(n % 128 + 128));
        n /= 128;
    }
    block.push_back(uint8_t(n));
    block.insert(block.end(), 19990, 'v');
    // :status is put in front because pseudo-headers must precede regular fields.
    block.insert(block.begin(), 0x88);
    // The block is 20002 octets, so the cut falls inside the value. No fragment can be decoded
    // alone; the session has to join them first.
    std::vector<uint8_t> first(block.begin(), block.begin() + 16384);
    std::vector<uint8_t> rest(block.begin() + 16384, block.end());
    ASSERT_TRUE(Feed(&t.session, Frame(kZHttp2Headers, 0, 1, first)));
    // Without END_HEADERS the block is incomplete and nothing may be reported.
    EXPECT_EQ(t.session.EventCount(), 0u);
    ASSERT_TRUE(Feed(&t.session, Frame(kZHttp2Continuation, kZHttp2FlagEndHeaders, 1, rest)));
    std::vector<Event> e = Events(&t.session);
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0].headers.size(), 2u);
    EXPECT_EQ(e[0].headers[1].second.size(), 19990u);
}

TEST(Http2Session, SlotsAreReusedOnlyWhenClosed) {
    Started t;
    // Lifts the peer's limit well above 16, so that the size of the stream table is what stops the
    // next request.
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingMaxConcurrentStreams, 100)));
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(t.Get(), 1 + 2 * i);
    EXPECT_EQ(t.Get(), 0); // 16 slots in use, none closed
    ASSERT_TRUE(Feed(&t.session, Status200(7, kZHttp2FlagEndStream)));
    // The refused request used up no id: after 31 comes 33. It takes the slot of stream 7, which
    // can no longer be looked up.
    EXPECT_EQ(t.Get(), 33);
    EXPECT_EQ(t.session.Stream(7), nullptr);
    EXPECT_NE(t.session.Stream(33), nullptr);
}

TEST(Http2Session, OpenStreamHonoursThePeersConcurrencyLimit) {
    Started t;
    for (int i = 0; i < 16; i++)
        ASSERT_NE(t.Get(), 0);
    EXPECT_EQ(t.Get(), 0); // 16 until the peer says otherwise
    Started u;
    ASSERT_TRUE(Feed(&u.session, Setting(kZHttp2SettingMaxConcurrentStreams, 1)));
    EXPECT_EQ(u.Get(), 1);
    EXPECT_EQ(u.Get(), 0);
    // A reset from the peer frees the place just as a finished response does. The next id is 3, so
    // again the refusal cost none.
    ASSERT_TRUE(Feed(&u.session, Frame(kZHttp2RstStream, 0, 1, {0, 0, 0, 8})));
    EXPECT_EQ(u.Get(), 3);
}

TEST(Http2Session, SendDataFollowsTheWindows) {
    Started t;
    int32_t id = Open(&t.session, {{":method", "POST"}}, false);
    ASSERT_EQ(id, 1);
    TakeAll(&t.session);
    std::vector<uint8_t> body(100000, 'b');
    // The connection and the stream both start with 65535 octets, so the rest of the body stays
    // with the caller.
    EXPECT_EQ(t.session.SendData(1, body.data(), uint32_t(body.size()), true), 65535u);
    EXPECT_EQ(t.session.OutputCount(), 4u); // 16384 x 3 + 16383
    TakeAll(&t.session);
    // 0 is no error here. It is also the answer for a finished or unknown stream below, so a
    // caller has to look at the stream to tell these apart.
    EXPECT_EQ(t.session.SendData(1, body.data(), 10, true), 0u); // windows at 0
    ASSERT_TRUE(Feed(&t.session, WindowUpdate(0, 1000)));
    EXPECT_EQ(t.session.SendData(1, body.data(), 10, true), 0u); // the stream's still 0
    ASSERT_TRUE(Feed(&t.session, WindowUpdate(1, 5)));
    // The smaller window decides: 1000 on the connection, 5 on the stream.
    EXPECT_EQ(t.session.SendData(1, body.data(), 10, true), 5u);
    // Five octets are still unsent, so END_STREAM is held back although the caller asked for it.
    EXPECT_EQ(TakeAll(&t.session), "000005000000000001"
                                   "6262626262"); // no END_STREAM
    ASSERT_TRUE(Feed(&t.session, WindowUpdate(1, 5)));
    EXPECT_EQ(t.session.SendData(1, body.data(), 5, true), 5u);
    // This time all the octets given fit, and the flags octet is 01, END_STREAM.
    EXPECT_EQ(TakeAll(&t.session), "000005000100000001"
                                   "6262626262");
    EXPECT_EQ(t.session.Stream(1)->state, kZHttp2StreamHalfClosedLocal);
    EXPECT_EQ(t.session.SendData(1, body.data(), 5, true), 0u); // its side is done
    EXPECT_EQ(t.session.SendData(99, body.data(), 5, true), 0u);
}

TEST(Http2Session, EmptyEndOfBodyIsOneEmptyFrame) {
    Started t;
    ASSERT_EQ(Open(&t.session, {{":method", "PUT"}}, false), 1);
    TakeAll(&t.session);
    // No octets and no end leave nothing to say, so no frame is queued. With the end flag a bare
    // 9-octet header goes out, which needs no window. The return value is 0 in both cases.
    EXPECT_EQ(t.session.SendData(1, nullptr, 0, false), 0u);
    EXPECT_EQ(TakeAll(&t.session), "");
    EXPECT_EQ(t.session.SendData(1, nullptr, 0, true), 0u);
    EXPECT_EQ(TakeAll(&t.session), "000000000100000001");
}

TEST(Http2Session, PeerFrameSizeShapesDataAndHeaderFragments) {
    Started t;
    // 16777215 is 2^24 - 1, the largest size a frame's 24-bit length can express.
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingMaxFrameSize, 16777215)));
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingInitialWindowSize, 0x7FFFFFFF)));
    // The initial window setting applies to streams only. The connection window has to be raised
    // by WINDOW_UPDATE, and this increment takes it from 65535 to exactly the maximum of 2^31 - 1.
    ASSERT_TRUE(Feed(&t.session, WindowUpdate(0, 0x7FFFFFFF - 65535)));
    // Drops the SETTINGS ACKs so that the count below covers the request alone.
    TakeAll(&t.session);
    ASSERT_EQ(Open(&t.session, {{":method", "POST"}, {"x-big", std::string(100000, 'v')}}, false),
              1);
    EXPECT_EQ(t.session.OutputCount(), 1u); // one HEADERS frame
    TakeAll(&t.session);
    std::vector<uint8_t> body(20000000, 'b');
    EXPECT_EQ(t.session.SendData(1, body.data(), uint32_t(body.size()), true), body.size());
    ZBytes first = t.session.TakeOutput();
    EXPECT_EQ(first.Size(), 9 + 16777215);
    ZBytes second = t.session.TakeOutput();
    // 3222785 octets remain for the second frame, which carries END_STREAM in its flags, octet 4.
    EXPECT_EQ(second.Size(), 9 + 20000000 - 16777215);
    EXPECT_EQ(second.Data()[4], kZHttp2FlagEndStream);
}

TEST(Http2Session, LongHeaderBlockGoesOutInContinuations) {
    Started t;
    ASSERT_EQ(Open(&t.session, {{":method", "GET"}, {"x-big", std::string(40000, 'v')}}, true), 1);
    ZBytes headers = t.session.TakeOutput();
    ZBytes c1 = t.session.TakeOutput();
    ZBytes c2 = t.session.TakeOutput();
    EXPECT_TRUE(t.session.TakeOutput().IsNull());
    // END_STREAM belongs to HEADERS and has no place on a CONTINUATION, while END_HEADERS waits
    // for the last fragment. Both full fragments have length 0x4000, 16384.
    EXPECT_EQ(Hex(headers).substr(0, 18), "004000010100000001"); // END_STREAM only
    EXPECT_EQ(Hex(c1).substr(0, 18), "004000090000000001");
    EXPECT_EQ(c2.Data()[3], kZHttp2Continuation);
    EXPECT_EQ(c2.Data()[4], kZHttp2FlagEndHeaders);
}

// Opening a stream must be all or nothing. user-agent is encoded ahead of the field that fails, so
// its dynamic table entry has to be undone, or later blocks would refer to something the peer does
// not have.
TEST(Http2Session, UnencodableRequestLeavesTheSessionAsItWas) {
    Started t;
    Fields fields = {{"user-agent", "ua"}, {"x-huge", std::string(17 * 1024 * 1024, 'v')}};
    EXPECT_EQ(Open(&t.session, fields, true), 0);
    EXPECT_EQ(t.session.OutputCount(), 0u);
    EXPECT_EQ(t.session.ActiveStreamCount(), 0);
    EXPECT_FALSE(t.session.IsDead());
    // The next request still gets stream 1, and user-agent is a fresh
    // literal with indexing (0x7A), not an index into an entry the peer
    // never saw.
    ASSERT_EQ(Open(&t.session, {fields[0]}, true), 1);
    // 0x7a is 0x40 plus static index 58, user-agent, followed by length 2 and "ua". A leftover
    // entry would have shown as the single octet 0xbe, index 62, the first dynamic one.
    EXPECT_EQ(Hex(t.session.TakeOutput()), "000004010500000001"
                                           "7a027561");
}

TEST(Http2Session, GoAwayNamesTheHighestStreamInUse) {
    Started t;
    // A null text gives the bare 8-octet payload: last stream id, then error code.
    t.session.GoAway(kZHttp2NoError, nullptr);
    EXPECT_EQ(TakeAll(&t.session), "000008070000000000"
                                   "00000000"
                                   "00000000");
    // The session is dead as soon as GoAway is called, yet its queued output can still be taken
    // and sent.
    EXPECT_TRUE(t.session.IsDead());
    EXPECT_EQ(t.Get(), 0);
    Started u;
    u.Get();
    u.Get();
    u.Get();
    ASSERT_TRUE(Feed(&u.session, Status200(5, kZHttp2FlagEndStream)));
    TakeAll(&u.session);
    u.session.GoAway(kZHttp2ProtocolError, "bye");
    // Length 0x0b is 4 + 4 + 3 with "bye" at the end. Stream 5 has closed by now and is still the
    // one named.
    EXPECT_EQ(TakeAll(&u.session), "00000b070000000000"
                                   "00000005"
                                   "00000001"
                                   "627965");
    u.session.GoAway(kZHttp2InternalError, nullptr); // a second one is still sent
    EXPECT_EQ(u.session.OutputCount(), 1u);
}

TEST(Http2Session, ResetStreamClosesAndSends) {
    Started t;
    t.Get();
    TakeAll(&t.session);
    EXPECT_TRUE(t.session.ResetStream(1, kZHttp2Cancel));
    // A closed stream stays in the table and can be looked up until a new stream takes its slot.
    EXPECT_EQ(t.session.Stream(1)->state, kZHttp2StreamClosed);
    EXPECT_TRUE(t.session.ResetStream(9, kZHttp2Cancel)); // not in the table: sent anyway
    // Reports success but queues nothing: stream 0 is the connection, which RST_STREAM may not
    // name.
    EXPECT_TRUE(t.session.ResetStream(0, kZHttp2Cancel)); // nothing
    EXPECT_EQ(TakeAll(&t.session), "000004030000000001"
                                   "00000008"
                                   "000004030000000009"
                                   "00000008");
}

// The peer may have sent a lot before it sees our reset. Those octets are dropped but still count
// against the connection, so they must be given back there.
TEST(Http2Session, DataAfterOurResetStillGivesTheWindowBack) {
    Started t;
    t.Get();
    ASSERT_TRUE(Feed(&t.session, Status200(1)));
    t.session.ResetStream(1, kZHttp2Cancel);
    TakeAll(&t.session);
    Events(&t.session);
    // The peer's frames in flight: DATA, then trailers (decoded, dropped).
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 512));
    ASSERT_TRUE(Feed(&t.session, Status200(1, kZHttp2FlagEndStream)));
    // 512 frames are 8 MiB, half the connection window, so one update for stream 0 and none for
    // the stream we reset.
    EXPECT_EQ(TakeAll(&t.session), "000004080000000000"
                                   "00800000");
    EXPECT_EQ(t.session.EventCount(), 0u);
    // Once the slot went to other streams the id is still known as ours.
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingMaxConcurrentStreams, 100)));
    for (int i = 0; i < 16; i++)
        ASSERT_NE(t.Get(), 0);
    EXPECT_EQ(t.session.Stream(1), nullptr);
    TakeAll(&t.session);
    // The same traffic again, now with no table entry for stream 1. The session has to recognise
    // the id as one it handed out earlier and not treat it as a protocol error.
    ASSERT_TRUE(FeedFullFrames(&t.session, 1, 512));
    ASSERT_TRUE(Feed(&t.session, Status200(1, kZHttp2FlagEndStream)));
    EXPECT_EQ(TakeAll(&t.session), "000004080000000000"
                                   "00800000");
    EXPECT_EQ(t.session.ConnectionReceiveWindow(), 16 << 20);
    EXPECT_EQ(t.session.EventCount(), 0u);
    // A stream we never opened is still an error.
    EXPECT_FALSE(Feed(&t.session, Data(101, 10)));
}

TEST(Http2Session, PushPromiseReservesTheStream) {
    Started t;
    t.Get();
    // Promised stream 2 with the request ":method GET" ":path /".
    ASSERT_TRUE(Feed(
        &t.session, Frame(kZHttp2PushPromise, kZHttp2FlagEndHeaders, 1, {0, 0, 0, 2, 0x82, 0x84})));
    std::vector<Event> e = Events(&t.session);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, kZHttp2EventPushPromise);
    EXPECT_EQ(e[0].stream, 1);
    EXPECT_EQ(e[0].value, 2);
    EXPECT_EQ(e[0].headers.size(), 2u);
    // We never send on a pushed stream, so our side counts as closed from the start and the peer's
    // END_STREAM is enough to finish it.
    EXPECT_EQ(t.session.Stream(2)->state, kZHttp2StreamHalfClosedLocal);
    ASSERT_TRUE(Feed(&t.session, Status200(2)));
    ASSERT_TRUE(Feed(&t.session, Data(2, 3, kZHttp2FlagEndStream)));
    e = Events(&t.session);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].kind, kZHttp2EventStreamClosed);
    EXPECT_EQ(e[2].stream, 2);
}

// When the table size changes more than once between two blocks, HPACK wants the smallest value
// signalled before the final one. Sending just 4096 would hide that the table was emptied.
TEST(Http2Session, HeaderTableSizeChangeReachesTheNextBlock) {
    Started t;
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingHeaderTableSize, 0)));
    ASSERT_TRUE(Feed(&t.session, Setting(kZHttp2SettingHeaderTableSize, 4096)));
    TakeAll(&t.session);
    ASSERT_EQ(Open(&t.session, {{":method", "GET"}}, true), 1);
    // 20 sets the size to 0; 3f e1 1f sets it to 31 + 97 + 31 * 128 = 4096; 82 is ":method GET".
    EXPECT_EQ(TakeAll(&t.session), "000005010500000001"
                                   "203fe11f82");
}

TEST(Http2Session, GracefulGoAwayKeepsStreamsBelowTheLastId) {
    Started t;
    t.Get();
    t.Get();
    // Last stream id 1 with code 0, while streams 1 and 3 are open.
    ASSERT_TRUE(Feed(&t.session, Frame(kZHttp2GoAway, 0, 0, {0, 0, 0, 1, 0, 0, 0, 0})));
    EXPECT_FALSE(t.session.IsDead());
    EXPECT_TRUE(t.session.GoAwayReceived());
    EXPECT_EQ(t.session.GoAwayLastStreamId(), 1u);
    // A session that has received GOAWAY stays alive for its remaining streams but opens no new
    // ones.
    EXPECT_EQ(t.Get(), 0);
    ASSERT_TRUE(Feed(&t.session, Status200(1, kZHttp2FlagEndStream)));
    std::vector<Event> e = Events(&t.session);
    // The GOAWAY itself, then headers and closed for stream 1. Stream 3, above the last id, adds
    // no event here.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, kZHttp2EventGoAway);
    EXPECT_EQ(e[0].stream, 1);
    EXPECT_EQ(e[2].kind, kZHttp2EventStreamClosed);
}

TEST(Http2Session, OutputOverflowEndsTheSession) {
    Started t;
    // Our own DATA fills the queue up to the control reserve; answers to
    // fewer PINGs than the flood limit overflow it.
    int32_t id = Open(&t.session, {{":method", "POST"}}, false);
    uint8_t byte = 'x';
    // Each call queues one frame of one octet. The loop ends when SendData returns 0, and that is
    // due to the queue and not the window, which would last for 65535 calls.
    while (t.session.SendData(uint32_t(id), &byte, 1, false) == 1) {
    }
    EXPECT_EQ(t.session.OutputCount(),
              ZHttp2Session::kMaxOutputChunks - ZHttp2Session::kControlChunkReserve);
    std::vector<uint8_t> pings;
    // One PING more than the reserve holds: the ACKs fill it and the last one finds no room.
    for (uint32_t i = 0; i <= ZHttp2Session::kControlChunkReserve; i++) {
        std::vector<uint8_t> p = Frame(kZHttp2Ping, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1});
        pings.insert(pings.end(), p.begin(), p.end());
    }
    // Dropping an ACK silently would leave the peer waiting for it, so the overflow fails the Feed
    // and ends the session.
    EXPECT_FALSE(Feed(&t.session, pings));
    EXPECT_TRUE(t.session.IsDead());
    EXPECT_EQ(t.session.OutputCount(), 1024u);
}

} // namespace
