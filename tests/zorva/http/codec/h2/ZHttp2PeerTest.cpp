// Whole exchanges with python3-h2 as the server, fed our bytes through a
// pipe: the windows it sees, large bodies both ways under flow control, a
// thousand streams cancelled mid-body, ten thousand requests keeping both
// HPACK tables in step, and the rarer responses (interim, trailers, push).
#include "Http2TestUtil.h"

#include "ZTestProcess.h"
#include "ZTestServer.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace {

using namespace h2test;

// The body pattern of the peer script.
std::string Pattern(size_t n) {
    // 31 is odd, so 256 octets in a row take each value once and then the pattern repeats: octet 0
    // is 7, octet 1 is 38, octet 9 is 286 & 255 = 30. A lost frame of 16384 octets is a whole
    // number of periods, so it shows in the body's size, not in its content.
    std::string out(n, 0);
    for (size_t i = 0; i < n; i++)
        out[i] = char((i * 31 + 7) & 255);
    return out;
}

// Client session and server process in lockstep: a turn writes one line of hex to the script and
// reads one line of hex back. Tests queue work on the session between turns, and nothing reaches
// the server until the next Turn.
class Peer {
public:
    // The script runs with m_dir as its working directory, so it is stopped before the directory
    // is removed.
    ~Peer() {
        m_process.Stop();
        ztest::RemoveTree(m_dir);
    }

    // Starts the script; `tableSizes` are the header table sizes it
    // announces in turn, every 997 requests.
    bool Start(const std::string& tableSizes = "") {
        m_dir = ztest::MakeTempDir("h2peer");
        session.Start(); // the preface goes out with the first turn
        ztest::ProcessOptions o;
        o.argv = {"/usr/bin/python3",
                  ztest::SourceDir() + "/tests/zorva/http/codec/h2/data/h2_peer.py"};
        // Without sizes the argument is left out altogether rather than passed as an empty string.
        if (!tableSizes.empty()) o.argv.push_back(tableSizes);
        o.workDir = m_dir;
        o.pipeStdin = o.pipeStdout = true;
        std::string error;
        // ADD_FAILURE and a return value, because the ASSERT macros need a function that returns
        // void; callers wrap the call in ASSERT_TRUE.
        if (!m_process.Start(o, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }

    // Hands the peer everything the session queued and feeds its answer.
    // False when the peer ended or the session refused the answer.
    bool Turn() {
        std::string out = TakeAll(&session);
        // The newline goes out even when nothing was queued: an empty line still asks the peer for
        // its turn, which is how it gets to send more of a body while we are silent.
        if (!m_process.WriteAll(out + "\n")) return false;
        std::string line;
        if (!m_process.ReadLine(&line, 60000)) return false;
        // An answer is lowercase hex or empty. Any other character means the script printed a
        // message instead, so the lines after it are gathered too and the failure shows the whole
        // text.
        if (line.find_first_not_of("0123456789abcdef") != std::string::npos) {
            std::string rest;
            while (m_process.ReadLine(&rest, 2000))
                line += "\n" + rest;
            ADD_FAILURE() << "peer: " << line;
            return false;
        }
        std::vector<uint8_t> in = ztest::FromHex(line);
        // Quiet means neither side had an octet to send. One such turn is no error; a run of them
        // is how a test recognises a flow control deadlock.
        quiet = out.empty() && in.empty();
        // An empty answer is a success and is not fed to the session.
        return in.empty() || Feed(&session, in);
    }

    // Returns the new stream's id, or 0 when the session refuses to open one. The four
    // pseudo-headers come first because HTTP/2 requires them ahead of the regular fields; `extra`
    // follows in its own order, repeated names included.
    int32_t Open(const std::string& method, const std::string& path, bool endStream,
                 const Fields& extra = {}, const std::vector<bool>& sensitive = {}) {
        std::vector<ZHttp2Header> h(4 + extra.size());
        Fields fixed = {{":method", method},
                        {":scheme", "https"},
                        {":authority", "peer.test"},
                        {":path", path}};
        for (size_t i = 0; i < 4; i++) {
            h[i].name = Z(fixed[i].first);
            h[i].value = Z(fixed[i].second);
        }
        for (size_t i = 0; i < extra.size(); i++) {
            h[4 + i].name = Z(extra[i].first);
            h[4 + i].value = Z(extra[i].second);
            // `sensitive` runs parallel to `extra` and may be shorter; fields past its end are not
            // sensitive.
            h[4 + i].flag = i < sensitive.size() && sensitive[i];
        }
        return session.OpenStream(h.data(), int32_t(h.size()), endStream);
    }

    ZHttp2Session session;
    // Describes the last Turn that got a valid answer; a failed Turn leaves it as it was.
    bool quiet = false;

private:
    ztest::Process m_process;
    std::string m_dir;
};

// What arrived for one stream.
struct PeerResponse {
    std::vector<Fields> blocks; // every header block, in order
    std::string body;
    bool closed = false;
    // -1 until the stream closes, since 0 is a real code: NO_ERROR.
    int32_t closeCode = -1;
};

// Drains the session's events into `responses`, which the caller keeps over many turns, so a body
// grows piece by piece in arrival order. A pushed response lands under its own promised id.
void Collect(ZHttp2Session* s, std::map<int32_t, PeerResponse>* responses,
             std::vector<Event>* others = nullptr) {
    for (Event& e : Events(s)) {
        // Creates the entry at the first event that names the stream, whatever its kind, so an
        // entry alone does not prove that a response began.
        PeerResponse& r = (*responses)[e.stream];
        if (e.kind == kZHttp2EventHeaders) r.blocks.push_back(e.headers);
        if (e.kind == kZHttp2EventData) r.body += e.data;
        if (e.kind == kZHttp2EventStreamClosed) {
            r.closed = true;
            r.closeCode = e.value;
        }
        if (others && (e.kind == kZHttp2EventGoAway || e.kind == kZHttp2EventPushPromise))
            others->push_back(e);
    }
}

// 10 MiB exceeds both the 8 MiB window we grant per stream and the 65535 octets the protocol
// grants us at first, so neither body can finish unless WINDOW_UPDATE frames work in both
// directions.
TEST(Http2Peer, TenMegabyteBodiesBothWaysUnderFlowControl) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    const size_t kSize = 10 * 1024 * 1024;
    std::string upload = Pattern(kSize);
    ASSERT_EQ(peer.Open("GET", "/size/" + std::to_string(kSize), true), 1);
    ASSERT_EQ(peer.Open("POST", "/upload", false), 3);
    std::map<int32_t, PeerResponse> responses;
    size_t sent = 0;
    int quietTurns = 0;
    for (int turn = 0; turn < 20000 && !(responses[1].closed && responses[3].closed); turn++) {
        // SendData takes what the windows allow and returns that count, perhaps 0, so `sent` marks
        // where the next turn resumes. The end flag can be passed each time because END_STREAM
        // goes out only with the last octet.
        if (sent < kSize)
            sent += peer.session.SendData(3, reinterpret_cast<const uint8_t*>(upload.data()) + sent,
                                          uint32_t(kSize - sent), true);
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses);
        // Two quiet turns in a row are tolerated, the third fails at once instead of spinning
        // through the remaining turns.
        quietTurns = peer.quiet ? quietTurns + 1 : 0;
        ASSERT_LT(quietTurns, 3) << "stalled after " << sent << " sent, "
                                 << responses[1].body.size() << " received";
    }
    ASSERT_TRUE(responses[1].closed);
    EXPECT_EQ(responses[1].closeCode, 0);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of 10 MiB.
    EXPECT_TRUE(responses[1].body == upload) << responses[1].body.size();
    ASSERT_TRUE(responses[3].closed);
    EXPECT_EQ(responses[3].body, "ok " + std::to_string(kSize));
}

TEST(Http2Peer, ServerMaySendMegabytesAheadFromTheStart) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    // Asked with the preface: our SETTINGS and WINDOW_UPDATE went with it.
    ASSERT_EQ(peer.Open("GET", "/windows", true), 1);
    std::map<int32_t, PeerResponse> responses;
    for (int turn = 0; turn < 10 && !responses[1].closed; turn++) {
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses);
    }
    ASSERT_TRUE(responses[1].closed);
    // The stream window, 8 << 20, then the connection window, 16 << 20, as the server sees them.
    EXPECT_EQ(responses[1].body, "8388608 16777216");
}

// DATA for a cancelled stream still uses up the connection window. If those octets were not given
// back, the window would shrink with each cancellation until the server could send nothing more.
TEST(Http2Peer, ThousandStreamsCancelledMidBodyDoNotStall) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    std::map<int32_t, PeerResponse> responses;
    std::set<int32_t> cancelled;
    int opened = 0;
    for (int turn = 0; turn < 5000 && cancelled.size() < 1000; turn++) {
        // Open returns 0 once the stream limit is reached. The loop then resumes after the next
        // turn, when the resets have freed room.
        while (opened < 1000 && peer.Open("GET", "/lagging/1000000", true) != 0)
            opened++;
        ASSERT_TRUE(peer.Turn());
        for (const Event& e : Events(&peer.session)) {
            // A closed event would mean a response completed before it was cancelled, or that our
            // own reset reported one; neither may happen here.
            ASSERT_NE(e.kind, kZHttp2EventStreamClosed) << "stream " << e.stream << " finished";
            if (e.kind != kZHttp2EventData) continue;
            // One batch can hold several DATA events of a stream; insert reports true for the
            // first, so each stream is reset once.
            if (cancelled.insert(e.stream).second) {
                ASSERT_TRUE(peer.session.ResetStream(uint32_t(e.stream), kZHttp2Cancel));
            }
        }
    }
    ASSERT_EQ(cancelled.size(), 1000u);
    // The frames still in flight are absorbed and the connection still
    // carries a whole body.
    int32_t id = peer.Open("GET", "/size/300000", true);
    ASSERT_NE(id, 0);
    for (int turn = 0; turn < 200 && !responses[id].closed; turn++) {
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses);
    }
    ASSERT_TRUE(responses[id].closed);
    EXPECT_TRUE(responses[id].body == Pattern(300000));
    EXPECT_FALSE(peer.session.IsDead());
}

// A request's extra fields: repeated and fresh names and values, sensitive
// fields, octets from 0x80.
Fields RandomFields(std::mt19937* rng, std::vector<bool>* sensitive) {
    static const char* kNames[] = {"accept",        "accept-language", "user-agent", "cookie",
                                   "authorization", "cache-control",   "referer",    "x-trace"};
    Fields out;
    sensitive->clear();
    // 0 to 11 fields. Two names in three come from the short list and so repeat often, the rest
    // from 300 made-up ones, which gives a mix of table hits and evictions.
    int n = int((*rng)() % 12);
    for (int i = 0; i < n; i++) {
        std::string name =
            (*rng)() % 3 ? kNames[(*rng)() % 8] : "x-h" + std::to_string((*rng)() % 300);
        std::string value;
        int length = int((*rng)() % 40);
        for (int k = 0; k < length; k++)
            value += "abcdefghijklmnopqrstuvwxyz0123456789-_/=;,.ABCXYZ"[(*rng)() % 49];
        if ((*rng)() % 10 == 0) value += "\xc3\xa9";
        // Replaces the value with 500 to 3499 octets. Such an entry is larger than some of the
        // table sizes in use, and in HPACK adding one empties the table.
        if ((*rng)() % 8 == 0) value = std::string(500 + (*rng)() % 3000, 'L');
        if (name == "cookie" && value.empty()) value = "c"; // the peer joins cookies with "; "

        out.push_back({name, value});
        sensitive->push_back((*rng)() % 6 == 0);
    }
    return out;
}

// The peer joins cookie fields into one, last (RFC 7540 section 8.1.2.5).
Fields JoinCookies(const Fields& fields) {
    // For example cookie "a", accept "x", cookie "b" becomes accept "x", cookie "a; b".
    Fields out;
    std::string cookie;
    bool any = false;
    for (const auto& f : fields) {
        if (f.first != "cookie") {
            out.push_back(f);
            continue;
        }
        cookie += (any ? "; " : "") + f.second;
        any = true;
    }
    if (any) out.push_back({"cookie", cookie});
    return out;
}

TEST(Http2Peer, HpackStaysInStepOverTenThousandRequests) {
    Peer peer;
    // Size 0 forbids dynamic entries, the small sizes force evictions, and each change has to
    // reach our encoder before its next header block.
    ASSERT_TRUE(peer.Start("0,256,4096,65536,1000"));
    // A fixed seed, and mt19937's sequence is set by the C++ standard, so a failing request number
    // can be reproduced.
    std::mt19937 rng(7);
    std::map<int32_t, Fields> sentFields;
    std::map<int32_t, PeerResponse> responses;
    int opened = 0, checked = 0;
    for (int turn = 0; turn < 20000 && checked < 10000; turn++) {
        for (;;) {
            if (opened == 10000) break;
            std::vector<bool> sensitive;
            Fields extra = RandomFields(&rng, &sensitive);
            int32_t id = peer.Open("GET", "/echo", true, extra, sensitive);
            if (id == 0) { // all streams busy
                // 0 is also what a dead session returns, so the two cases are told apart here. The
                // refused fields are dropped; the next turn draws new ones.
                ASSERT_FALSE(peer.session.IsDead());
                break;
            }
            Fields all = {{":method", "GET"},
                          {":scheme", "https"},
                          {":authority", "peer.test"},
                          {":path", "/echo"}};
            all.insert(all.end(), extra.begin(), extra.end());
            sentFields[id] = all;
            opened++;
        }
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses);
        // Streams may finish in any order, so each turn scans the map and removes what is
        // complete; erase returns the next iterator.
        for (auto it = responses.begin(); it != responses.end();) {
            if (!it->second.closed) {
                ++it;
                continue;
            }
            const Fields request = JoinCookies(sentFields[it->first]);
            ASSERT_EQ(it->second.blocks.size(), 1u);
            Fields expectHeaders = {{":status", "200"}};
            std::string expectBody;
            // The echo tests both directions: the body lists the fields the peer decoded from our
            // encoder, one "name<TAB>value" per line with pseudo-headers, and the response headers
            // carry the regular ones back through our decoder.
            for (const auto& [n, v] : request) {
                if (n[0] != ':') expectHeaders.push_back({n, v});
                expectBody += (expectBody.empty() ? "" : "\n") + n + "\t" + v;
            }
            ASSERT_EQ(it->second.blocks[0], expectHeaders) << "request " << checked;
            ASSERT_EQ(it->second.body, expectBody) << "request " << checked;
            sentFields.erase(it->first);
            it = responses.erase(it);
            checked++;
        }
    }
    EXPECT_EQ(checked, 10000);
}

TEST(Http2Peer, InterimResponseTrailersAndPush) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    int32_t interim = peer.Open("GET", "/interim", true);
    int32_t push = peer.Open("GET", "/push", true);
    std::map<int32_t, PeerResponse> responses;
    std::vector<Event> others;
    for (int turn = 0; turn < 20 && !(responses[interim].closed && responses[push].closed);
         turn++) {
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses, &others);
    }
    const PeerResponse& r = responses[interim];
    // The interim block, the final one and the trailers stay separate and in order; the 103 must
    // not end the stream or pass for the final response.
    ASSERT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.blocks[0], (Fields{{":status", "103"}, {"link", "</a.css>"}}));
    EXPECT_EQ(r.blocks[1], (Fields{{":status", "200"}}));
    EXPECT_EQ(r.blocks[2], (Fields{{"x-trailer", "done"}}));
    EXPECT_EQ(r.body, "interim body");
    EXPECT_TRUE(r.closed);
    // Exactly one entry also shows that no GOAWAY came.
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].kind, kZHttp2EventPushPromise);
    EXPECT_EQ(others[0].stream, push);
    EXPECT_EQ(others[0].headers[3], (std::pair<std::string, std::string>{":path", "/pushed"}));
    // The event's stream is the one the promise arrived on; its value is the promised id.
    int32_t pushed = others[0].value;
    // The pushed response may still be under way when the two requests are done, so it gets turns
    // of its own.
    for (int turn = 0; turn < 20 && !responses[pushed].closed; turn++) {
        ASSERT_TRUE(peer.Turn());
        Collect(&peer.session, &responses, &others);
    }
    EXPECT_EQ(responses[pushed].body, "pushed body");
    EXPECT_EQ(responses[push].body, "main body");
}

} // namespace
