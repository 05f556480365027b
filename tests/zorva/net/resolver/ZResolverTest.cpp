// The resolver against a scripted system lookup and clock: literals, the
// 60-second cache with its replacement order, duplicates, time-outs, late
// answers, cancellation and shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZAlloc.h"
#include "ZCancelScope.h"
#include "ZCancelToken.h"
#include "ZNetTestLoop.h"
#include "ZResolver.h"
#include "ZResolverSeams.h"
#include "ZResolverService.h"

namespace {

// The scripted world: answers per name, a counter of lookups, a gate that
// holds lookups back, and a clock the test moves.
struct Script {
    // Held by the scripted lookup, OpenGate and Lookups, because the lookup runs on the resolver's
    // worker while the test looks on. The test bodies set answers and gateClosed directly, before
    // the Resolve that depends on them.
    std::mutex mutex;
    std::condition_variable opened;
    std::map<std::string, std::vector<std::string>> answers;
    std::map<std::string, int> lookups;
    bool gateClosed = false;
    // Atomic because the clock function reads it without the mutex. The unit is milliseconds: the
    // cache tests step over the 60-second limit with 59999 and then 1.
    std::atomic<uint64_t> now{1000000};
};
// The lookup and clock hooks are plain functions with no context argument, so they find the
// current fixture's script through this pointer.
Script* gScript = nullptr;

// The call is counted before it waits at the gate, so a test can see a lookup that is still held
// back. Waiting releases the mutex, which lets OpenGate and Lookups in. A name without a scripted
// answer gives a null list.
ZSocketAddressList* ScriptedLookup(const char* host) {
    std::unique_lock<std::mutex> lock(gScript->mutex);
    gScript->lookups[host]++;
    gScript->opened.wait(lock, [] { return !gScript->gateClosed; });
    ZSocketAddressList* head = nullptr;
    // tail points at the link to fill next, so the list keeps the order of the script without a
    // special case for the first node.
    ZSocketAddressList** tail = &head;
    for (const std::string& text : gScript->answers[host]) {
        auto* node = static_cast<ZSocketAddressList*>(ZMalloc(sizeof(ZSocketAddressList)));
        ZSocketAddress::Parse(&node->address, text.c_str(), 0);
        // The node is raw memory and no constructor has run, so the link has to be set by hand.
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

uint64_t ScriptedClock() {
    return gScript->now.load();
}

class ZResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScript = &script_;
        ZResolverSetLookupForTest(ScriptedLookup);
        ZResolverSetClockForTest(ScriptedClock);
    }
    // The order matters. The gate opens first, or Shutdown would wait for a worker held in
    // ScriptedLookup; the hooks are removed next, and gScript is cleared last because both hooks
    // dereference it.
    void TearDown() override {
        OpenGate();
        // Stop the worker while the script still exists.
        ZResolverService::Shutdown();
        ZResolverSetLookupForTest(nullptr);
        ZResolverSetClockForTest(nullptr);
        gScript = nullptr;
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(script_.mutex);
        script_.gateClosed = false;
        script_.opened.notify_all();
    }
    // A name that was never looked up reads as 0, since the map creates the missing entry.
    int Lookups(const std::string& host) {
        std::lock_guard<std::mutex> lock(script_.mutex);
        return script_.lookups[host];
    }
    // Resolve inside a coroutine; the addresses as texts.
    std::vector<std::string> Resolve(const char* host, int32_t family, uint32_t timeoutMs = 0,
                                     int64_t* elapsed = nullptr) {
        // Stays empty when Resolve returns 0, so the tests compare a failure with Texts{}.
        std::vector<std::string> out;
        loop_.Run([&] {
            ZSocketAddress found[ZResolver::kMaxAddresses];
            ZResolver resolver(loop_.Loop());
            int64_t start = ztest::NowMs();
            int32_t n = resolver.Resolve(host, found, ZResolver::kMaxAddresses, family, timeoutMs);
            if (elapsed) *elapsed = ztest::NowMs() - start;
            for (int32_t i = 0; i < n; ++i)
                out.push_back(Text(found[i]));
        });
        return out;
    }
    // IPv6 addresses are shortened to their first two bytes and the last one: 2001:db8::1 becomes
    // "v6:2001..01", which is enough to tell the scripted addresses apart.
    static std::string Text(const ZSocketAddress& a) {
        char text[64];
        if (a.kind == 4)
            snprintf(text, sizeof text, "%d.%d.%d.%d", a.address[0], a.address[1], a.address[2],
                     a.address[3]);
        else
            snprintf(text, sizeof text, "v6:%02x%02x..%02x", a.address[0], a.address[1],
                     a.address[15]);
        return text;
    }

    Script script_;
    ztest::NetLoop loop_;
};

using Texts = std::vector<std::string>;

TEST_F(ZResolverTest, LiteralsNeverReachTheService) {
    // The service may already be running because of other code in this process, so its absence is
    // checked only if it was absent at the start.
    bool aliveBefore = ZResolverService::IsAlive();
    // A literal of the other family is no answer, and it does not lead to a lookup either. The
    // IPv6 literal below is accepted in brackets.
    EXPECT_EQ(Resolve("127.0.0.1", 6), Texts{});
    EXPECT_EQ(Resolve("127.0.0.1", 0), Texts{"127.0.0.1"});
    EXPECT_EQ(Resolve("127.0.0.1", 4), Texts{"127.0.0.1"});
    EXPECT_EQ(Resolve("[::1]", 6), Texts{"v6:0000..01"});
    if (!aliveBefore) {
        EXPECT_FALSE(ZResolverService::IsAlive());
    }
    EXPECT_EQ(Lookups("127.0.0.1"), 0);
}

TEST_F(ZResolverTest, CachedForSixtySecondsByFamilyWithoutDuplicates) {
    script_.answers["mail.example"] = {"192.0.2.1", "2001:db8::1", "192.0.2.1", "192.0.2.2",
                                       "2001:db8::2"};
    EXPECT_EQ(Resolve("mail.example", 0),
              (Texts{"192.0.2.1", "v6:2001..01", "192.0.2.2", "v6:2001..02"}));
    // One millisecond before the entry expires, so both families still come from the cache and the
    // count stays at 1.
    script_.now += 59999;
    EXPECT_EQ(Resolve("mail.example", 4), (Texts{"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(Resolve("mail.example", 6), (Texts{"v6:2001..01", "v6:2001..02"}));
    EXPECT_EQ(Lookups("mail.example"), 1);
    // Names are compared exactly.
    script_.answers["MAIL.example"] = {"192.0.2.9"};
    EXPECT_EQ(Resolve("MAIL.example", 0), Texts{"192.0.2.9"});
    // This makes the entry exactly 60000 ms old, which already counts as expired, so the next call
    // raises the count to 2.
    script_.now += 1;
    EXPECT_EQ(Resolve("mail.example", 4), (Texts{"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(Lookups("mail.example"), 2);
}

TEST_F(ZResolverTest, AFamilyTheCacheLacksAsksAgain) {
    script_.answers["four.example"] = {"192.0.2.4"};
    EXPECT_EQ(Resolve("four.example", 0), Texts{"192.0.2.4"});
    // The cached entry holds just an IPv4 address. Asking for family 6 is therefore a miss and
    // causes the second lookup, although the name itself is cached.
    EXPECT_EQ(Resolve("four.example", 6), Texts{});
    EXPECT_EQ(Lookups("four.example"), 2);
    script_.answers["none.example"] = {};
    EXPECT_EQ(Resolve("none.example", 0), Texts{});
    EXPECT_EQ(Resolve("none.example", 0), Texts{});
    EXPECT_EQ(Lookups("none.example"), 2); // failures are not cached
}

// The cache holds 64 names. The clock moves 10 ms per name, 650 ms in all, so nothing expires by
// age and n0, the oldest, has to make room for n64.
TEST_F(ZResolverTest, TheSixtyFifthNameReplacesTheFirstToExpire) {
    for (int i = 0; i < 65; ++i) {
        std::string name = "n" + std::to_string(i) + ".example";
        script_.answers[name] = {"192.0.2." + std::to_string(i + 1)};
        EXPECT_EQ(Resolve(name.c_str(), 0).size(), 1u);
        script_.now += 10;
    }
    // n1 and n64 are checked before n0, because looking up n0 again stores it in the full cache
    // and pushes out another name.
    EXPECT_EQ(Resolve("n1.example", 0), Texts{"192.0.2.2"});
    EXPECT_EQ(Resolve("n64.example", 0), Texts{"192.0.2.65"});
    EXPECT_EQ(Lookups("n1.example"), 1);
    EXPECT_EQ(Resolve("n0.example", 0), Texts{"192.0.2.1"});
    EXPECT_EQ(Lookups("n0.example"), 2);
}

TEST_F(ZResolverTest, TimeOutAnswersZeroAndTheLateAnswerFillsTheCache) {
    script_.answers["slow.example"] = {"192.0.2.7"};
    // With the gate shut the lookup cannot return, so the 300 ms time-out is what ends the call.
    // The lower bound of 290 allows for timer rounding.
    script_.gateClosed = true;
    int64_t elapsed = 0;
    EXPECT_EQ(Resolve("slow.example", 0, 300, &elapsed), Texts{});
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 2000);
    OpenGate();
    // Peek at the cache without queueing another lookup.
    ZSocketAddress cached[4];
    int32_t count = 0;
    for (int i = 0; i < 500 && !ZResolverService::LookupFast("slow.example", 0, cached, 4, &count);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One millisecond is enough because the answer is already cached. The count of 1 below shows
    // that it came from the lookup that had timed out.
    EXPECT_EQ(Resolve("slow.example", 0, 1), Texts{"192.0.2.7"});
    EXPECT_EQ(Lookups("slow.example"), 1);
}

TEST_F(ZResolverTest, CancellingTheTokenAnswersZeroPromptly) {
    script_.answers["held.example"] = {"192.0.2.8"};
    // The gate stays shut for the rest of the test, so the token is what ends the first wait,
    // about 100 ms in.
    script_.gateClosed = true;
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ZCancelToken::Cancel(token);
    });
    // Starts at -1 so that a 0 afterwards must have come from Resolve.
    int32_t n = -1;
    int64_t elapsed = 0;
    loop_.Run([&] {
        ZCancelScope scope(token);
        ZSocketAddress found[4];
        ZResolver resolver(loop_.Loop());
        int64_t start = ztest::NowMs();
        n = resolver.Resolve("held.example", found, 4, 0, 0);
        elapsed = ztest::NowMs() - start;
    });
    canceller.join();
    EXPECT_EQ(n, 0);
    EXPECT_LT(elapsed, 1000);
    // Cancelled before the call: nothing is asked.
    loop_.Run([&] {
        ZCancelScope scope(token);
        ZSocketAddress found[4];
        ZResolver resolver(loop_.Loop());
        n = resolver.Resolve("other.example", found, 4, 0, 0);
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Lookups("other.example"), 0);
    // Released after the canceller has been joined and both scopes have ended, when nothing here
    // uses the token any more.
    ZCancelToken::Release(token);
}

TEST_F(ZResolverTest, BadArgumentsAndLongNamesAnswerZero) {
    // 255 characters is the longest name accepted and 256 is one too many. The count is read
    // before the 255-character name is resolved, so a cut-off name would show up as a lookup.
    std::string longName(256, 'a');
    std::string longest(255, 'a');
    script_.answers[longest] = {"192.0.2.55"};
    EXPECT_EQ(Resolve(longName.c_str(), 0), Texts{});
    EXPECT_EQ(Lookups(longName.substr(0, 255)), 0); // never cut to another name
    EXPECT_EQ(Resolve(longest.c_str(), 0), Texts{"192.0.2.55"});
    ZSocketAddress found[1];
    ZResolver outside(loop_.Loop());
    EXPECT_EQ(outside.Resolve("192.0.2.1", found, 1, 0, 0), 0); // not in a coroutine
    int32_t n = -1;
    loop_.Run([&] {
        ZResolver resolver(loop_.Loop());
        // A null name, a null array and room for zero addresses, each expected to give 0.
        n = resolver.Resolve(nullptr, found, 1, 0, 0) + resolver.Resolve("x", nullptr, 1, 0, 0) +
            resolver.Resolve("x", found, 0, 0, 0);
    });
    EXPECT_EQ(n, 0);
}

TEST_F(ZResolverTest, ShutdownTwiceAndServiceAgainAfterwards) {
    script_.answers["a.example"] = {"192.0.2.1"};
    EXPECT_EQ(Resolve("a.example", 0), Texts{"192.0.2.1"});
    EXPECT_TRUE(ZResolverService::IsAlive());
    // Shutting down a second time does nothing, and the next Resolve starts the service again by
    // itself.
    ZResolverService::Shutdown();
    EXPECT_FALSE(ZResolverService::IsAlive());
    ZResolverService::Shutdown();
    EXPECT_EQ(Resolve("a.example", 0), Texts{"192.0.2.1"});
    EXPECT_EQ(Lookups("a.example"), 2); // a new service starts with an empty cache
}

// A worker stuck in a lookup holds up shut-down for at most two seconds and
// keeps what it uses; it ends on its own once the lookup returns.
TEST_F(ZResolverTest, ShutdownLeavesAStuckWorkerBehind) {
    script_.answers["stuck.example"] = {"192.0.2.3"};
    script_.gateClosed = true;
    // Gives up after 50 ms but leaves the worker inside the scripted lookup, which is the state
    // Shutdown has to cope with.
    EXPECT_EQ(Resolve("stuck.example", 0, 50), Texts{});
    int64_t start = ztest::NowMs();
    ZResolverService::Shutdown();
    int64_t elapsed = ztest::NowMs() - start;
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 5000);
    // The service counts as gone although its worker is still waiting at the gate.
    EXPECT_FALSE(ZResolverService::IsAlive());
    OpenGate();
    // The lookup is counted on entry, so a count of 1 shows that the worker has reached the
    // script. The pause then lets it get out before TearDown clears gScript, which the lookup
    // reads.
    while (Lookups("stuck.example") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the worker leaves the script
}

} // namespace
