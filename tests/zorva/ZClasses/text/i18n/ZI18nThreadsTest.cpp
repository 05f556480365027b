/*
 * Three reader threads look up one key and build the JSON bundle in a loop while the test thread
 * switches language and table 2000 times. Mismatches go into an atomic counter, which is checked
 * once the readers are joined.
 */
#include "ZI18n.h"
#include "ZString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Lookups stay consistent while another thread switches the language and
// reinstalls the table.
TEST(ZI18nThreads, TranslateWhileSwitching) {
    static const ZI18nEntry kTable[] = {{"收件箱", "Inbox"}, {"已发送", "Sent"}};
    ZI18n::SetDictionary(kTable, 2);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++)
        readers.emplace_back([&] {
            const char* key = "收件箱";
            while (!stop.load()) {
                const char* r = ZI18n::Translate(key);
                // Either language may be active, so the key's own pointer and "Inbox" are both
                // right. The key is the first entry, present at both table sizes.
                if (r != key && std::strcmp(r, "Inbox") != 0) bad++;
                ZString bundle = ZI18n::BundleJson();
                if (bundle.Find("\"dict\":{") < 0) bad++;
            }
        });
    for (int i = 0; i < 2000; i++) {
        ZI18n::SetLang(i % 2 ? ZI18n::kEnglish : ZI18n::kChinese);
        ZI18n::SetDictionary(kTable, 1 + i % 2);
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}
