/*
 * Covers reading environment variables, deriving a locale name from them, and reading them in
 * forked children. The tests change the variables of their own process with setenv, so each sets
 * what it needs before the lookup and unsets most of it afterwards.
 */
#include "ZSysEnv.h"
#include "ZTestProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ZSysEnv, CachedPointersStayValid) {
    setenv("ZSYSENV_T", "one", 1);
    const char* a = ZSysGetEnv("ZSYSENV_T");
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("one", a);
    EXPECT_EQ(a, ZSysGetEnv("ZSYSENV_T"));
    setenv("ZSYSENV_T", "two", 1);
    const char* b = ZSysGetEnv("ZSYSENV_T");
    EXPECT_NE(a, b);
    EXPECT_STREQ("two", b);
    // The first pointer must still read "one": a changed value gets a new string and the earlier
    // one stays, so a caller may keep its pointer.
    EXPECT_STREQ("one", a);
    setenv("ZSYSENV_T", "", 1);
    ASSERT_NE(nullptr, ZSysGetEnv("ZSYSENV_T"));
    EXPECT_STREQ("", ZSysGetEnv("ZSYSENV_T"));
    unsetenv("ZSYSENV_T");
    EXPECT_EQ(nullptr, ZSysGetEnv("ZSYSENV_T"));
}

TEST(ZSysEnv, RefusedNamesAndErrnoKept) {
    std::string longName(300, 'A');
    // The long name really is set, so the null below comes from refusing it and not from a missing
    // variable.
    setenv(longName.c_str(), "x", 1);
    errno = 1234;
    EXPECT_EQ(nullptr, ZSysGetEnv(nullptr));
    EXPECT_EQ(nullptr, ZSysGetEnv(""));
    EXPECT_EQ(nullptr, ZSysGetEnv(longName.c_str()));
    EXPECT_EQ(nullptr, ZSysGetEnv("A=B"));
    EXPECT_EQ(nullptr, ZSysGetEnv("ZSYSENV_UNSET_NAME"));
    EXPECT_EQ(1234, errno);
    unsetenv(longName.c_str());
    char* copy = ZSysGetEnvAlloc("PATH");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ(getenv("PATH"), copy);
    free(copy);
}

TEST(ZSysEnv, LocaleNameTable) {
    // Null unsets a variable. The first non-empty one of LC_ALL, LC_MESSAGES and LANG decides;
    // what follows "." or "@" is cut and "_" becomes "-". Size 3 has room for "zh" and its
    // terminator but not for "zh-CN", so the language alone is written. "C", "POSIX" and nothing
    // set write "en" yet return false.
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        int32_t size;
        const char* text;
        bool result;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", 16, "zh-CN", true},
        {nullptr, nullptr, "zh_CN.UTF-8", 3, "zh", true},
        {"de_DE@euro", "fr_FR", "zh_CN", 16, "de-DE", true},
        {"", "fr_FR.UTF-8", "zh_CN", 16, "fr-FR", true},
        {nullptr, nullptr, "en_US", 16, "en-US", true},
        {nullptr, nullptr, "C.UTF-8", 16, "en", false},
        {nullptr, nullptr, "C", 16, "en", false},
        {nullptr, nullptr, "POSIX", 16, "en", false},
        {nullptr, nullptr, nullptr, 16, "en", false},
    };
    auto set = [](const char* name, const char* v) {
        if (v)
            setenv(name, v, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        char buf[16] = "zzzzzzzzzzzzzzz";
        EXPECT_EQ(c.result, ZSysLocaleName(buf, c.size));
        EXPECT_STREQ(c.text, buf);
    }
    char small[4] = "abc";
    // Two bytes cannot hold "en" and its terminator, so the buffer must stay untouched.
    EXPECT_FALSE(ZSysLocaleName(small, 2));
    EXPECT_STREQ("abc", small);
    EXPECT_FALSE(ZSysLocaleName(nullptr, 16));
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
}

} // namespace

namespace {

// A child forked while another thread is inside the cache can still read it.
TEST(ZSysEnvFork, ChildReadsWhileOthersRead) {
    setenv("ZSYSENV_F", "v", 1);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            ZSysGetEnv("ZSYSENV_F");
    });
    // A child has only the thread that forked, so a lock held by the reader at that moment would
    // never be released there.
    bool allOk =
        ztest::ForkedChildrenExitCleanly(50, [](int) { return ZSysGetEnv("ZSYSENV_F") ? 0 : 1; });
    stop = true;
    reader.join();
    EXPECT_TRUE(allOk);
}

} // namespace
