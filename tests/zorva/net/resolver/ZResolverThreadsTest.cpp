// Loops on several threads share the one resolver: answers, time-outs and
// cancellations race with the worker (the thread sanitizer watches).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

std::atomic<int> gLookups{0};

// Every name answers its own number after a short pause.
ZSocketAddressList* NumberedLookup(const char* host) {
    gLookups++;
    // Longer than the 1 ms time-out that some calls use, so those calls can give up while the
    // worker is still busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto* node = static_cast<ZSocketAddressList*>(ZMalloc(sizeof(ZSocketAddressList)));
    // Skips the leading letter: "h59" gives 59 % 250 + 1 = 60, so 10.0.0.60. The remainder keeps
    // the last byte between 1 and 250.
    std::string text = "10.0.0." + std::to_string(atoi(host + 1) % 250 + 1);
    ZSocketAddress::Parse(&node->address, text.c_str(), 0);
    node->next = nullptr;
    return node;
}

TEST(ZResolverThreads, LoopsOnManyThreadsShareTheWorker) {
    ZResolverSetLookupForTest(NumberedLookup);
    std::atomic<int> wrong{0}, answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong, &answered] {
            ZCancelToken* token = nullptr;
            ZCancelToken::Create(&token);
            std::thread canceller([token] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ZCancelToken::Cancel(token);
            });
            ztest::NetLoop loop;
            loop.Run([&] {
                for (int i = 0; i < 40; ++i) {
                    // The threads ask for overlapping names at different moments: thread 3 wants
                    // h3 at i = 0, thread 0 at i = 9, as 63 % 60 = 3.
                    int number = (i * 7 + t) % 60;
                    std::string host = "h" + std::to_string(number);
                    ZSocketAddress found[4];
                    ZResolver resolver(loop.Loop());
                    int32_t n;
                    // Of 40 calls per thread, 8 run under the token, 11 have a 1 ms time-out and
                    // 21 have neither. Those 21 make 84 over four threads, well above the 60
                    // answers demanded at the end.
                    if (i % 5 == 4) {
                        ZCancelScope scope(token);
                        n = resolver.Resolve(host.c_str(), found, 4, 0, 0);
                    } else {
                        n = resolver.Resolve(host.c_str(), found, 4, 0, i % 3 == 2 ? 1 : 0);
                    }
                    // A call that was cancelled or timed out is not an error; an answer is checked
                    // against the number in its name.
                    if (n == 1) {
                        answered++;
                        if (found[0].address[3] != number % 250 + 1) wrong++;
                    }
                }
            });
            // The canceller still uses the token until it is joined, so the release has to come
            // after.
            canceller.join();
            ZCancelToken::Release(token);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answered.load(), 60);
    // The worker calls the hook, so it is stopped before the hook is taken away.
    ZResolverService::Shutdown();
    ZResolverSetLookupForTest(nullptr);
}

} // namespace
