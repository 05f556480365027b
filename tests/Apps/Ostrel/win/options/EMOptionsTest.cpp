// The command line as one table, and launch texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EMOptions.h"

namespace {

// Checks command-line parsing and the tidying of launch texts against tables of expected results.
// Each row of arguments is parsed into a fresh EMOptions and all six results are compared, so a
// row also pins what its arguments must leave unset. Single launch strings go through EMLaunchText
// in a second table.
struct OptionCase {
    std::vector<const char*> args;
    bool devtools, shot;
    const char* shotPath;
    bool selftest;
    // Empty both without a self-test and for "--selftest=", so only the selftest flag tells these
    // apart.
    const char* report;
    const char* launch;
};

// "--shot" takes the next argument as its path even if it starts with dashes, so "--shot
// --devtools" leaves devtools false. "--selftest" followed by "--shot" keeps the default report
// name instead. Of two launch texts the last wins.
const OptionCase kCases[] = {
    {{}, false, false, "", false, "", ""},
    {{"--devtools"}, true, false, "", false, "", ""},
    {{"--shot"}, false, true, "ostrel.png", false, "", ""},
    {{"--shot", "--devtools"}, false, true, "--devtools", false, "", ""},
    {{"--shot", "a.png", "mailto:x@y"}, false, true, "a.png", false, "", "mailto:x@y"},
    {{"--selftest"}, false, false, "", true, "ostrel_selftest.txt", ""},
    {{"--selftest", "r.txt", "mailto:x@y"}, false, false, "", true, "r.txt", ""},
    {{"--selftest", "--shot"}, false, false, "", true, "ostrel_selftest.txt", ""},
    {{"--shot", "--selftest"}, false, true, "--selftest", false, "", ""},
    {{"--selftest="}, false, false, "", true, "", ""},
    {{"--selftest=x y.txt", "--devtools"}, false, false, "", true, "x y.txt", ""},
    {{"mailto:a@b", "/tmp/m.eml"}, false, false, "", false, "", "/tmp/m.eml"},
    {{"-x", "mailto:a@b", "--unknown"}, false, false, "", false, "", "mailto:a@b"},
    {{"mailto:a@b", "--selftest"}, false, false, "", true, "ostrel_selftest.txt", "mailto:a@b"},
};

TEST(EMOptions, Table) {
    for (const OptionCase& c : kCases) {
        // The program name comes first, as in a real argv; the row without arguments expects it
        // not to become the launch text.
        std::vector<const char*> argv = {"ostrel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EMOptions o;
        EMParseOptions(int(argv.size()), argv.data(), &o);
        // Only the first argument, so the four rows starting with "--shot" share a label.
        std::string label = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(o.devtools, c.devtools) << label;
        EXPECT_EQ(o.shot, c.shot) << label;
        EXPECT_STREQ(o.shotPath.CStr(), c.shotPath) << label;
        EXPECT_EQ(o.selftest, c.selftest) << label;
        EXPECT_STREQ(o.selftestReport.CStr(), c.report) << label;
        EXPECT_STREQ(o.launch.CStr(), c.launch) << label;
    }
}

TEST(EMOptions, LaunchTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"  mailto:a@b  ", "mailto:a@b"},
        {"   ", ""},
        {"file:///home/u/My%20Mail/a.eml", "/home/u/My Mail/a.eml"},
        {"file://localhost/tmp/%E9%82%AE%E4%BB%B6.eml", "/tmp/邮件.eml"},
        {"file:/tmp/a.eml", "/tmp/a.eml"},
        {"file://host/tmp/a.eml", "file://host/tmp/a.eml"}, // another host: unchanged
        {"file:///tmp/a%00b.eml", "file:///tmp/a%00b.eml"}, // encoded NUL: unchanged
        {"file:///tmp/a%2Fb.eml", "file:///tmp/a%2Fb.eml"}, // encoded "/": unchanged
        {"file:///tmp/a%zz.eml", "file:///tmp/a%zz.eml"},
        {"/tmp/plain.eml", "/tmp/plain.eml"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EMLaunchText(c.first).CStr(), c.second) << c.first;
}

} // namespace
