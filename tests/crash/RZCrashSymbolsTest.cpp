// What the crash path's object files call: nothing that allocates, touches
// stdio, consults time-zone rules or takes a lock, all of which can hang or
// fault in a crashed process.
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include "CrashRegex.h"
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Undefined symbols of each member of a static library, by member name.
std::map<std::string, std::set<std::string>> Undefined(const std::string& archive) {
    int rc = -1;
    std::string out = ztest::RunCommand("nm -u -A '" + archive + "'", "", &rc);
    EXPECT_EQ(0, rc) << out;
    std::map<std::string, std::set<std::string>> members;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // "<archive>:<member>:                 U <symbol>"
        size_t colon = line.find(':', archive.size() + 1);
        size_t u = line.rfind(" U ");
        if (colon == std::string::npos || u == std::string::npos) continue;
        std::string member = line.substr(archive.size() + 1, colon - archive.size() - 1);
        std::string symbol = line.substr(u + 3);
        members[member].insert(symbol.substr(0, symbol.find('@')));
    }
    return members;
}

const std::regex kForbidden(
    "malloc|calloc|realloc|free|posix_memalign|aligned_alloc|memalign|_Zn[wa].*|_Zd[la].*|"
    "_Z\\d+Z(Malloc|Calloc|Realloc|Free).*|.*printf.*|f?puts|f?putc|putchar|fwrite|fopen.*|"
    "fclose|fflush|fdopen|stdout|stderr|stdin|_IO_.*|localtime.*|gmtime.*|mktime|timegm|tzset|"
    "strftime|ctime.*|asctime.*|dladdr.*|dl_iterate_phdr|backtrace.*|_Unwind_.*|syslog|"
    "pthread_mutex_.*|getenv|.*7ZString.*|.*ZLog.*");

std::vector<std::string> Offenders(const std::set<std::string>& symbols) {
    std::vector<std::string> bad;
    for (const std::string& s : symbols)
        if (std::regex_match(s, kForbidden)) bad.push_back(s);
    return bad;
}

TEST(RZCrashSymbols, CrashPathCallsNoAllocatorStdioOrTimeZone) {
    struct Library {
        std::string archive;
        std::vector<std::string> members;
    } libraries[] = {
        {RZCRASH_ARCHIVE,
         {"RZCrashReport.cpp.o", "RZCrashLayout.cpp.o", "RZCrashText.cpp.o", "RZCrashStack.cpp.o",
          "RZCrashBreadcrumbs.cpp.o", "RZMapsLine.cpp.o", "RZCrashOs.cpp.o", "RZCrashMaps.cpp.o",
          "RZCrashSignals.cpp.o", "RZCrashNames.cpp.o"}},
        {RZCRASH_BASE_ARCHIVE, {"ZSysMisc.cpp.o", "ZSysMemory.cpp.o", "ZTime.cpp.o"}},
    };
    for (const Library& lib : libraries) {
        int rc = -1;
        std::string listed = ztest::RunCommand("ar t '" + lib.archive + "'", "", &rc);
        auto members = Undefined(lib.archive);
        for (const std::string& m : lib.members) {
            EXPECT_NE(std::string::npos, listed.find(m + "\n"))
                << m << " is not in " << lib.archive;
            EXPECT_EQ(std::vector<std::string>(), Offenders(members[m])) << m;
        }
    }
    // The check sees such calls where they are: the workspace path allocates.
    auto crash = Undefined(RZCRASH_ARCHIVE);
    EXPECT_FALSE(Offenders(crash["ZSelfTestWorkspace.cpp.o"]).empty());
    EXPECT_FALSE(Offenders(crash["RZCrashInstallOs.cpp.o"]).empty()) << "localtime_r";
}

} // namespace
