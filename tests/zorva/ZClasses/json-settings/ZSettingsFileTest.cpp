/*
 * Exercises a settings store kept as one JSON object in a file: typed reads and writes, limits,
 * bad input and saving. Most tests use a fixture that points a store at a path in a fresh
 * temporary folder. They either put raw text on disk and load it or call the setters, then compare
 * the serialised text, and several read the saved file with a second store. The last test touches
 * no file and checks when setting a path installs the crash hooks.
 */
#include "ZSettingsFile.h"
#include "ZCrashHooks.h"
#include "ZTestSupport.h"

#include "ZTestText.h"
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}
using ztest::Str;

class SettingsTest : public ::testing::Test {
protected:
    std::string dir, path;
    ZSettingsFile s;
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zsettings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/settings.json";
        s.SetPath(Z(path));
    }
    void TearDown() override {
        int code = 0;
        ztest::RunCommand("rm -rf '" + dir + "'", "", &code);
    }
    // Goes around the store, so a test can put text on disk that Save would not produce.
    void Write(const std::string& body) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
    }
    std::string Serialized() const {
        ZString out;
        s.Serialize(out);
        return Str(out);
    }
};

TEST_F(SettingsTest, LoadTypesAndRoundTrip) {
    // Load skips the leading byte order mark. A top-level member whose last value is null
    // disappears ("gone"), while a null inside "obj" stays. The later duplicate wins, so "dup" is
    // 2, the opposite of ZJsonValue::Find. Arrays and objects are kept as JSON with their spaces
    // removed.
    Write("\xEF\xBB\xBF{\"lang\":\"zh-CN\",\"nextSeq\":42,\"on\":true,\"list\":[1, 2],"
          "\"obj\":{\"a\" : "
          "null},\"gone\":1,\"gone\":null,\"dup\":1,\"dup\":2,\"nul\":\"a\\u0000b\"}");
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(Serialized(),
              "{\"lang\":\"zh-CN\",\"nextSeq\":42,\"on\":true,\"list\":[1,2],\"obj\":{\"a\":null},"
              "\"dup\":2,\"nul\":\"a\\u0000b\"}");
    ZString v;
    s.GetString(v, "nul", "x");
    EXPECT_EQ(Str(v), std::string("a\0b", 3));
    s.GetString(v, "list", "raw json is not text");
    EXPECT_EQ(Str(v), "raw json is not text");
    // A number isn't returned as text, so the default applies, and a null default reads as empty.
    s.GetString(v, "nextSeq", nullptr);
    EXPECT_EQ(Str(v), "");
    EXPECT_EQ(s.GetNumber("on", 5), 1.0);
    EXPECT_FALSE(s.IsDirty());
    // What we write loads back to the same text.
    ASSERT_TRUE(s.Save());
    ZSettingsFile again;
    again.SetPath(Z(path));
    ASSERT_TRUE(again.Load());
    ZString out;
    again.Serialize(out);
    EXPECT_EQ(Str(out), Serialized());
}

TEST_F(SettingsTest, BadFilesFailAndStayOnDisk) {
    for (const char* body : {"[1,2]", "42", "{\"a\":", "not json"}) {
        Write(body);
        // Puts an entry in the store first, so that a count of 0 afterwards shows that a failed
        // load clears old contents.
        ASSERT_TRUE(s.SetBool("stale", true));
        EXPECT_FALSE(s.Load()) << body;
        EXPECT_EQ(Str(s.Error()), "parse failed");
        EXPECT_EQ(s.Count(), 0);
        std::string onDisk;
        ztest::ReadFile(path, &onDisk);
        EXPECT_EQ(onDisk, body);
    }
    unlink(path.c_str());
    // A missing file also returns false, but with an empty error text; that is how a caller tells
    // it from a damaged one.
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(Str(s.Error()), "");
}

// A smaller size limit is the limit Load keeps; never more than kMaxFileSize.
TEST_F(SettingsTest, SizeLimitSet) {
    Write("{\"a\":\"0123456789\"}"); // 18 bytes
    // The limit is inclusive: 6 bytes before the digits, 10 digits and 2 after make 18, which
    // fails at 17 and loads at 18.
    s.SetMaxFileSize(17);
    ASSERT_TRUE(s.SetBool("stale", true));
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(Str(s.Error()), "file too large");
    EXPECT_EQ(s.Count(), 0);
    s.SetMaxFileSize(18);
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.Count(), 1);
    // A larger request is clamped to the maximum without failing.
    s.SetMaxFileSize(ZSettingsFile::kMaxFileSize + 1);
    EXPECT_EQ(s.MaxFileSize(), ZSettingsFile::kMaxFileSize);
}

TEST_F(SettingsTest, NoKeyIsDroppedForLackOfRoom) {
    std::string body = "{";
    for (int i = 0; i < 3000; i++)
        body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    Write(body + "}");
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.Count(), 3000);
    EXPECT_EQ(s.GetNumber("k2999", -1), 2999);
    EXPECT_EQ(Str(s.Error()), "");
}

TEST_F(SettingsTest, KeyLimitsAndSetterErrors) {
    // 127 bytes is the longest key accepted, both by the setters and by Load.
    std::string k127(127, 'k'), k128(128, 'k');
    EXPECT_TRUE(s.SetNumber(k127.c_str(), 1));
    EXPECT_FALSE(s.SetNumber(k128.c_str(), 1));
    EXPECT_EQ(Str(s.Error()), "too many keys");
    EXPECT_FALSE(s.SetBool("", true));
    EXPECT_FALSE(s.SetNumber("inf", INFINITY));
    EXPECT_EQ(Str(s.Error()), "non-finite number");
    EXPECT_FALSE(s.SetNumber("nan", NAN));
    // A refused number must not leave a half-made entry behind.
    EXPECT_EQ(s.FindEntry("inf"), nullptr);
    // In a file, unusable keys are skipped rather than failing the load: one of the three members
    // stays, Load returns true and Error() is still set. Callers that care must look at the error
    // after a success too.
    Write("{\"" + k127 + "\":1,\"" + k128 + "\":2,\"\":3}");
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.Count(), 1);
    EXPECT_NE(Str(s.Error()), ""); // the two unusable keys are announced
}

TEST_F(SettingsTest, NumberAndBoolRules) {
    // 9e15 lies below 2^53 (9007199254740992), so it is an exact integer and is written with all
    // its digits, while 1e21 gets an exponent. -0.0 is written as 0 and loses its sign.
    struct {
        double v;
        const char* text;
    } cases[] = {{3.0, "3"},      {-42.0, "-42"}, {3.5, "3.5"}, {9e15, "9000000000000000"},
                 {1e21, "1e+21"}, {0.1, "0.1"},   {-0.0, "0"},  {1e-7, "1e-7"}};
    for (auto& c : cases) {
        ZSettingsFile f;
        ASSERT_TRUE(f.SetNumber("n", c.v));
        ZString out;
        f.Serialize(out);
        EXPECT_EQ(Str(out), std::string("{\"n\":") + c.text + "}") << c.v;
    }
    ASSERT_TRUE(s.SetNumber("zero", 0));
    ASSERT_TRUE(s.SetNumber("two", 2));
    ASSERT_TRUE(s.SetBool("no", false));
    // The defaults are the opposite of the expected answers, so a lookup that fell back to them
    // would fail the test.
    EXPECT_FALSE(s.GetBool("zero", true));
    EXPECT_TRUE(s.GetBool("two", false));
    EXPECT_EQ(s.GetNumber("no", 7), 0.0);
    EXPECT_TRUE(s.IsDirty());
    EXPECT_EQ(Serialized(), "{\"zero\":0,\"two\":2,\"no\":false}");
}

TEST_F(SettingsTest, TextEscaping) {
    // The key holds a quote as well, since keys need the same escaping as values.
    ASSERT_TRUE(s.SetString("q\"k", Z("line\nand \"quote\" \\ \x01 \xe4\xb8\xad")));
    EXPECT_EQ(Serialized(), "{\"q\\\"k\":\"line\\nand \\\"quote\\\" \\\\ \\u0001 \xe4\xb8\xad\"}");
    ASSERT_TRUE(s.Save());
    // Python reads what we wrote as the same text.
    int code = 0;
    std::string onDisk;
    ztest::ReadFile(path, &onDisk);
    // Works on the raw byte streams, so python's locale encoding can't alter the text.
    std::string fromPython = ztest::RunPython(
        "import "
        "json,sys\nsys.stdout.buffer.write(json.loads(sys.stdin.buffer.read())['q\"k'].encode())",
        onDisk, &code);
    EXPECT_EQ(fromPython, "line\nand \"quote\" \\ \x01 \xe4\xb8\xad");
    ZSettingsFile again;
    again.SetPath(Z(path));
    ASSERT_TRUE(again.Load());
    ZString v;
    again.GetString(v, "q\"k", "");
    EXPECT_EQ(Str(v), "line\nand \"quote\" \\ \x01 \xe4\xb8\xad");
}

// The store keeps its records here: at its limits some 200,000 keys, each
// found through the key index, in the order they were first added.
TEST_F(SettingsTest, ManyKeysAreFoundAndKeepTheirOrder) {
    const int n = 200000;
    for (int i = 0; i < n; i++)
        ASSERT_TRUE(s.SetNumber(("ct." + std::to_string(i) + ".hitCount").c_str(), i));
    // Must not move the key or add a second entry: the count stays at n and index 7 still names
    // it.
    ASSERT_TRUE(s.SetNumber("ct.7.hitCount", -7)); // updated in place
    EXPECT_EQ(s.Count(), n);
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(s.GetNumber(("ct." + std::to_string(i) + ".hitCount").c_str(), -1),
                  i == 7 ? -7 : i);
    EXPECT_EQ(s.GetNumber("ct.200000.hitCount", -1), -1);
    EXPECT_STREQ(s.EntryAt(7)->key, "ct.7.hitCount");
    // Removals keep every other key reachable.
    for (int i = 0; i < 5000; i += 3)
        ASSERT_TRUE(s.Remove(("ct." + std::to_string(i) + ".hitCount").c_str()));
    for (int i = 0; i < 5000; i++)
        ASSERT_EQ(s.FindEntry(("ct." + std::to_string(i) + ".hitCount").c_str()) != nullptr,
                  i % 3 != 0)
            << i;
    // Key 0 was the first one removed; the rest close up without changing order, so key 1 is now
    // in front.
    EXPECT_STREQ(s.EntryAt(0)->key, "ct.1.hitCount");
    ASSERT_TRUE(s.Save());
    ZSettingsFile back;
    back.SetPath(Z(path));
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.Count(), s.Count());
    // Saving and loading keep the order, so the last key added is still the last entry.
    EXPECT_STREQ(back.EntryAt(s.Count() - 1)->key, "ct.199999.hitCount");
    EXPECT_EQ(back.GetNumber("ct.4999.hitCount", -1), 4999);
}

// A process killed while saving in a loop never leaves a torn file.
TEST_F(SettingsTest, KilledMidSaveLeavesAWholeFile) {
    pid_t pid = fork();
    if (pid == 0) {
        ZSettingsFile f;
        f.SetPath(Z(path));
        // Has no exit of its own; the child runs until the signal below.
        for (int i = 0;; i++) {
            // Each pass stores 200 values of 500 bytes, so a save writes over 100,000 bytes, and
            // all values of a pass share one letter.
            for (int k = 0; k < 200; k++)
                f.SetString(("key" + std::to_string(k)).c_str(),
                            Z(std::string(500, char('a' + i % 26))));
            f.Save();
        }
    }
    // Let it finish a first save (slow machines take a while), then catch it mid-loop.
    for (int waited = 0; waited < 10000 && access(path.c_str(), F_OK) != 0; waited += 10)
        usleep(10000);
    // Gives the loop time for further saves, so that the signal arrives at an arbitrary point.
    usleep(100000);
    kill(pid, SIGKILL);
    // Once the child is reaped it can't write any more, so the load below sees a settled file.
    waitpid(pid, nullptr, 0);
    ZSettingsFile after;
    after.SetPath(Z(path));
    ASSERT_TRUE(after.Load());
    // Whether the old or the new version survived doesn't matter, as both hold 200 keys.
    EXPECT_EQ(after.Count(), 200);
}

// The hook lambdas capture nothing, so what they see is recorded in statics.
struct CrashProbe {
    static int installs;
    static std::string app;
    static bool installed;
};
int CrashProbe::installs = 0;
std::string CrashProbe::app;
bool CrashProbe::installed = false;

TEST(ZSettingsFilePath, InstallsCrashReporterForMakerFolders) {
    ZCrashHooks hooks;
    // Reports the flag that install sets, which is what keeps a later SetPath from installing
    // again.
    hooks.isInstalled = [] { return CrashProbe::installed; };
    hooks.install = [](const char* app, const char*) {
        CrashProbe::installs++;
        CrashProbe::app = app;
        CrashProbe::installed = true;
    };
    hooks.selfTestWorkspace = [](ZString& out) { out.Reset(); };
    ZSetCrashHooks(hooks);
    ZSettingsFile s;
    s.SetPath(Z("/home/u/.local/share/Other/ostrel_settings.json"));
    EXPECT_EQ(CrashProbe::installs, 0);
    // The doubled slash must not yield an empty name; the app name is the folder that holds the
    // settings file.
    s.SetPath(Z("/home/u/.local/share/BrenlowMail//ostrel_settings.json"));
    EXPECT_EQ(CrashProbe::installs, 1);
    EXPECT_EQ(CrashProbe::app, "BrenlowMail");
    s.SetPath(Z("/home/u/.local/share/BrenlowMail/ostrel_settings.json"));
    EXPECT_EQ(CrashProbe::installs, 1);
    // The hooks outlive this test, so empty ones are put back to keep later SetPath calls away
    // from the probe.
    ZSetCrashHooks(ZCrashHooks());
}

} // namespace
