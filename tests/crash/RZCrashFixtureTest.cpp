// Crashes of a real program: each way of crashing leaves one report whose
// lines follow the layout, whose stack names the crashing function when
// addr2line resolves it, and whose first frames agree with gdb's.
#include "CrashTestSupport.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include "CrashRegex.h"
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using crashtest::ChildResult;
using crashtest::TempDir;

const std::string kFixture = RZCRASH_FIXTURE;
// Under the sanitizers the fixture leaves fatal signals to their default
// action, as a product build does; otherwise the sanitizer's handler, being
// the action the reporter replaced, would end the process in its own way.
const std::vector<std::string> kEnv = {
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "handle_sigtrap=0"};
const std::string kRule(80, '=');

// The null fields choose what is checked. Without an exception the report must hold one Reason
// line in place of the exception lines, no Fault Mod line, and no copy on standard error. Without
// an access text a SIGSEGV exception must still have an access line, but its wording is left open.
// Without a function the test ends after the layout check.
struct FixtureCase {
    const char* mode;
    int signal;
    const char* exception; // prefix of the name; null on the signal path
    const char* access;    // prefix of the access line's text, or null
    const char* function;  // the function addr2line must name
    bool compareWithGdb;
};

// SIGSEGV and SIGTRAP each have rows on both paths: with an exception name, and with only a
// reason.
const FixtureCase kCases[] = {
    {"null-read", SIGSEGV, "SIGSEGV/SEGV_MAPERR", "READ from 0x0000000000000000",
     "fixture::CrashNullRead", true},
    {"read-only-write", SIGSEGV, "SIGSEGV/SEGV_ACCERR", "WRITE to 0x",
     "fixture::CrashReadOnlyWrite", true},
    {"jump", SIGSEGV, "SIGSEGV/SEGV_ACCERR", "EXECUTE at 0x", "fixture::CrashJump", true},
    {"divide", SIGFPE, "SIGFPE/FPE_INTDIV", nullptr, "fixture::CrashDivide", true},
    {"ud2", SIGILL, "SIGILL/ILL_ILLOPN", nullptr, "fixture::CrashUd2", true},
    {"bus", SIGBUS, "SIGBUS/BUS_ADRERR", nullptr, "fixture::CrashBus", true},
    {"recursion", SIGSEGV, "SIGSEGV/", nullptr, "fixture::Recurse", false},
    {"two-threads", SIGSEGV, "SIGSEGV/SEGV_MAPERR", "READ from 0x0000000000000000",
     "fixture::CrashNullRead", false},
    {"locked-allocator", SIGSEGV, "SIGSEGV/SEGV_MAPERR", "READ from 0x0000000000000000",
     "fixture::CrashNullRead", false},
    {"sent-segv", SIGSEGV, nullptr, nullptr, nullptr, false},
    {"abort", SIGABRT, nullptr, nullptr, nullptr, false},
    {"breakpoint", SIGTRAP, "SIGTRAP/SI_KERNEL", nullptr, "fixture::CrashBreakpoint", false},
    {"sent-trap", SIGTRAP, nullptr, nullptr, nullptr, false},
};

struct Frame {
    std::string module;
    unsigned long long offset;
};

// Reads a report line by line against the layout; records the frames.
class ReportReader {
public:
    // The lines and the case are kept by reference, so both must outlive the reader.
    ReportReader(const std::vector<std::string>& lines, const FixtureCase& c, int pid)
        : m_lines(lines), m_case(c), m_pid(pid) {}

    // The order of the calls is the layout, since each one consumes the next line of the report. A
    // mismatch is recorded but reading goes on, so one wrong line costs one failure, while a
    // missing or extra line also shifts those after it.
    void Check() {
        Expect(kRule);
        Expect("Brenlow Crash Diagnostic Report (RZCrash)");
        Expect(kRule);
        Expect("App        : Ostrel");
        Match("Timestamp  : \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
        Match("Process ID : " + std::to_string(m_pid) + " \\(Thread ID: \\d+\\)");
        if (m_case.exception) {
            ExceptionLines();
        } else {
            Expect(std::string("Reason     : Fatal signal (") + SignalName() + ")");
        }
        Expect("");
        Breadcrumbs();
        Expect("");
        // Three strings when the line matches, otherwise empty; the caller checks the size before
        // using them.
        if (m_case.exception) faultModule = Match("Fault Mod  : (.+)\\+0x([0-9A-F]+)");
        Expect("Stack Trace (Module + RVA):");
        std::regex frame("  #(\\d\\d) 0x([0-9A-F]{16}) \\((.+)\\+0x([0-9A-F]+)\\)");
        std::smatch m;
        // Looks at the current line without taking it, so the first line that isn't a frame is
        // left for the closing rule.
        while (m_at < m_lines.size() && std::regex_match(m_lines[m_at], m, frame)) {
            // Frame numbers must run from 00 without gaps, so each equals the number of frames
            // recorded before it.
            EXPECT_EQ(std::stoi(m[1]), int(frames.size()));
            frames.push_back({m[3], std::stoull(m[4], nullptr, 16)});
            ++m_at;
        }
        EXPECT_FALSE(frames.empty());
        Expect(kRule);
        EXPECT_EQ(m_at, m_lines.size()) << "lines after the closing rule";
    }

    std::vector<Frame> frames;
    std::vector<std::string> faultModule; // line, module, offset
    std::string faultAddress;

private:
    // Used only for cases without an exception name. Among those, the one signal besides SIGABRT
    // and SIGTRAP is SIGSEGV, which the default covers.
    const char* SignalName() const {
        switch (m_case.signal) {
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "SIGSEGV";
        }
    }

    // At the end it returns a marker and stays put, so a report cut short fails its remaining
    // checks instead of being read out of bounds.
    std::string Next() { return m_at < m_lines.size() ? m_lines[m_at++] : "<end of report>"; }

    // Next has already moved m_at on when the message is built, so the number shown counts lines
    // from 1.
    void Expect(const std::string& line) { EXPECT_EQ(line, Next()) << "line " << m_at; }

    // The groups of the pattern (group 0 the line); empty when it fails.
    std::vector<std::string> Match(const std::string& pattern) {
        // The match results point into this string, so it needs a name of its own, and the groups
        // are copied out before it goes away.
        std::string line = Next();
        std::smatch m;
        bool ok = std::regex_match(line, m, std::regex(pattern));
        EXPECT_TRUE(ok) << "line " << m_at << ": " << line << " !~ " << pattern;
        return ok ? std::vector<std::string>(m.begin(), m.end()) : std::vector<std::string>();
    }

    void ExceptionLines() {
        char code[32];
        // The exception code is the signal number in eight hex digits: SIGSEGV, 11, reads
        // 0x0000000B.
        snprintf(code, sizeof code, "0x%08X", m_case.signal);
        std::vector<std::string> m = Match(std::string("Exception  : ") + code + " \\((.+)\\)");
        if (!m.empty()) {
            // Comparing only the start lets the recursion case, with "SIGSEGV/", accept whichever
            // code the stack overflow brings.
            EXPECT_EQ(0u, m[1].rfind(m_case.exception, 0)) << m[1];
        }
        m = Match("Fault Addr : (0x[0-9A-F]{16})");
        if (!m.empty()) faultAddress = m[1];
        if (m_case.access) {
            std::string line = Next();
            EXPECT_EQ(0u, line.rfind(std::string("Access Viol: ") + m_case.access, 0)) << line;
        } else if (m_case.signal == SIGSEGV) {
            // The line must be consumed even when its text isn't prescribed, or the register
            // checks would be off by one. Other signals have no such line.
            EXPECT_EQ(0u, Next().rfind("Access Viol: ", 0));
        }
        Expect("Registers  :");
        std::string hex = "0x[0-9A-F]{16}";
        m = Match("  RIP=(" + hex + ") RSP=" + hex + " RBP=" + hex);
        if (!m.empty()) {
            // The fault address is that of the instruction, not of the memory it touched, so it
            // must equal RIP. For a null read it is a code address, while the access line shows
            // zero.
            EXPECT_EQ(faultAddress, m[1]);
        }
        Match("  RAX=" + hex + " RBX=" + hex + " RCX=" + hex + " RDX=" + hex);
        Match("  RSI=" + hex + " RDI=" + hex + " R8 =" + hex + " R9 =" + hex);
    }

    // The fixture records three: the reporter's own and two commands, one
    // of them carrying a password.
    void Breadcrumbs() {
        Expect("Breadcrumbs (recent actions before crash):");
        Match("  \\[#1 \\+\\d+ms tid=\\d+\\] \\[init\\] RZCrash::Install: Ostrel");
        Match("  \\[#2 \\+\\d+ms tid=\\d+\\] \\[bridge\\] em.listMessages");
        Match("  \\[#3 \\+\\d+ms tid=\\d+\\] \\[bridge\\] em.saveAccount: "
              "\\{\\.\\.\\.<sensitive-fields-redacted>\\.\\.\\.\\}");
    }

    const std::vector<std::string>& m_lines;
    const FixtureCase& m_case;
    int m_pid;
    // Index of the next unread line, shared by all the checks.
    size_t m_at = 0;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Function names of the first frames: addr2line for our program (a return
// address looked up one byte back, as debuggers do), "??" elsewhere.
std::vector<std::string> OurFunctions(const std::vector<Frame>& frames, size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < frames.size() && names.size() < count; ++i) {
        const Frame& f = frames[i];
        // Frame 0 is the faulting instruction and is looked up as it stands. Later frames hold
        // return addresses, which point past the call; when the call is the last instruction of a
        // function, that address already belongs to the next one, and one byte back is inside the
        // caller again.
        if (f.module == "rzcrash_fixture")
            names.push_back(crashtest::FunctionAt(kFixture, f.offset - (i > 0 ? 1 : 0)));
        else
            names.push_back(f.module == "<unknown>" ? "??" : f.module);
    }
    return names;
}

// Runs the same crash again under gdb, with a folder of its own so that the report being checked
// isn't touched. gdb stops at the signal, and bt then prints the frames that are parsed here.
// Debuginfod is turned off so that no symbols are fetched from a server.
std::vector<std::string> GdbFunctions(const std::string& mode, size_t count) {
    TempDir dir;
    int rc = -1;
    std::string out = ztest::RunCommand(
        "env -u DEBUGINFOD_URLS gdb -nx -batch -iex 'set debuginfod enabled off' -ex run -ex bt "
        "--args '" +
            kFixture + "' " + mode + " '" + dir.path + "' 2>&1",
        "", &rc);
    std::vector<std::string> names;
    // The address part is optional, because gdb omits it for a frame at the start of a source
    // line. "#1  0x401a in fixture::CrashJump () at a.cpp:3" yields "fixture::CrashJump".
    std::regex frame("#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+) \\(.*");
    std::smatch m;
    size_t at = 0;
    while (names.size() < count && at < out.size()) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        if (std::regex_match(line, m, frame)) names.push_back(m[1]);
    }
    // Prints gdb's whole output when there are too few frames, as when gdb could not be started.
    EXPECT_EQ(count, names.size()) << out;
    return names;
}

class RZCrashFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RZCrashFixture, OneReportNamingTheCrash) {
    const FixtureCase& c = GetParam();
    TempDir dir;
    ChildResult r = crashtest::RunChild({kFixture, c.mode, dir.path}, 30000, kEnv);
    ASSERT_TRUE(r.finished) << "no deadlock: the child must end";
    // The child must die of the signal itself; a plain exit after writing the report would hide
    // the crash from its parent.
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(c.signal, WTERMSIG(r.status));
    EXPECT_FALSE(WCOREDUMP(r.status));

    std::string folder = dir.path + "/Ostrel";
    std::vector<std::string> copies = crashtest::ListDir(folder + "/crashes");
    // A fatal check, because copies[0] is used below.
    ASSERT_EQ(1u, copies.size());
    EXPECT_TRUE(std::regex_match(
        copies[0], std::regex("crash-\\d{8}-\\d{6}-" + std::to_string(r.pid) + "\\.log")))
        << copies[0];
    std::string latest = crashtest::ReadText(folder + "/crash_latest.log");
    EXPECT_EQ(latest, crashtest::ReadText(folder + "/crashes/" + copies[0]));
    EXPECT_EQ(1u, Count(latest, "Brenlow Crash Diagnostic Report"));
    // The standard-error copy is made for processor faults only.
    EXPECT_EQ(c.exception ? 1u : 0u, Count(r.err, latest));

    std::vector<std::string> lines = crashtest::ReadLines(folder + "/crash_latest.log");
    ReportReader report(lines, c, r.pid);
    report.Check();
    if (!c.function) return;
    std::vector<std::string> ours = OurFunctions(report.frames, 3);
    // A call into a page without code faults there: the caller is frame 1.
    size_t crashing = std::string(c.mode) == "jump" ? 1 : 0;
    ASSERT_GT(ours.size(), crashing);
    EXPECT_EQ(c.function, ours[crashing]);
    // Left out for the jump case, where the fault lies in the page jumped to and the function
    // expected is the caller. The size check skips a Fault Mod line that was absent or malformed.
    if (crashing == 0 && report.faultModule.size() == 3) {
        EXPECT_EQ("rzcrash_fixture", report.faultModule[1]);
        uint64_t offset = std::stoull(report.faultModule[2], nullptr, 16);
        // This is the faulting instruction, not a return address, so no byte is taken off.
        EXPECT_EQ(c.function, crashtest::FunctionAt(kFixture, offset));
    }
    if (c.compareWithGdb) {
        // Asks gdb for as many frames as our list holds, so a stack shorter than three still
        // compares like with like.
        EXPECT_EQ(GdbFunctions(c.mode, ours.size()), ours);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RZCrashFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& param) {
                             // Test names may not contain hyphens, so "read-only-write" becomes
                             // "read_only_write".
                             std::string name = param.param.mode;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcAllocator = false; // the sanitizer brings its own
#else
constexpr bool kGlibcAllocator = true;
#endif

// The fixture really holds the allocator's lock: an allocation hangs.
TEST(RZCrashFixtureAllocator, LockedAllocatorBlocksAnAllocation) {
    TempDir dir;
    // With the glibc allocator the hang is the expected result and each passing run waits out the
    // full limit, so it is kept short.
    ChildResult r = crashtest::RunChild({kFixture, "locked-allocator-probe", dir.path}, 1500, kEnv);
    // The two flags must differ: with glibc the child must not finish, and under the sanitizer it
    // must.
    EXPECT_NE(kGlibcAllocator, r.finished) << "status " << r.status;
}

} // namespace
