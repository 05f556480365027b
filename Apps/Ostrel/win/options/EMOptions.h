// The program's command line, read left to right from the first argument:
//   --devtools            the web view's developer tools
//   --shot [file]         capture the page to a PNG ("ostrel.png") and end;
//                         the next argument is the file whatever it says
//   --selftest [file]     run the self-test at once; the file is the next
//                         argument unless it begins with "-"
//                         ("ostrel_selftest.txt"); nothing later is read
//   --selftest=file       the same (an empty name stays empty)
//   -anything else        ignored
//   anything else         the launch argument; a later one replaces it
#pragma once

#include "ZString.h"

struct EMOptions {
    bool devtools = false;
    bool shot = false;
    ZString shotPath;
    bool selftest = false;
    ZString selftestReport;
    ZString launch;
};

void EMParseOptions(int argc, const char* const* argv, EMOptions* out);

// A launch text as the page gets it: trimmed, and a "file:" URL turned
// into its path (percent-decoded; another host than localhost, an encoded
// NUL or "/" keeps the text as it is).
ZString EMLaunchText(const char* text);
