/*
 * Turns the command line into an EMOptions value, and a launch argument into the text to act on.
 * EMParseOptions scans the arguments once from left to right, and a self-test option ends the
 * scan. EMLaunchText works separately: it trims a text and converts a file: URL to a path where it
 * can.
 */
#include "EMOptions.h"

#include <cstring>

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int32_t HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file: URL; false when it names another host or decodes
// to a NUL or an encoded "/".
bool FileUrlPath(const char* url, ZString& out) {
    // p starts after "file:". Of the 10 characters of "localhost/" 9 are skipped, so that the
    // slash begins the path.
    const char* p = url + 5;
    if (StartsWith(p, "//")) {
        p += 2;
        if (StartsWith(p, "localhost/")) p += 9;
        if (*p != '/') return false;
    }
    if (*p != '/') return false;
    out.Clear();
    for (; *p != 0 && *p != '?' && *p != '#'; ++p) {
        if (*p != '%') {
            out.AppendChar(*p);
            continue;
        }
        int32_t high = HexValue(p[1]);
        // A bad first digit may be the terminating zero, so the byte after it is not read.
        int32_t low = high < 0 ? -1 : HexValue(p[2]);
        if (low < 0) return false;
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        char c = char(high * 16 + low);
        if (c == 0 || c == '/') return false;
        out.AppendChar(c);
        p += 2;
    }
    return true;
}

} // namespace

void EMParseOptions(int argc, const char* const* argv, EMOptions* out) {
    *out = EMOptions();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--devtools") == 0) {
            out->devtools = true;
        } else if (std::strcmp(arg, "--shot") == 0) {
            out->shot = true;
            out->shotPath = ZString::FromCString(i + 1 < argc ? argv[++i] : "ostrel.png");
        } else if (std::strcmp(arg, "--selftest") == 0) {
            out->selftest = true;
            // The next argument names the report unless it starts with a dash.
            bool named = i + 1 < argc && argv[i + 1][0] != '-';
            out->selftestReport = ZString::FromCString(named ? argv[i + 1] : "ostrel_selftest.txt");
            return;
        } else if (StartsWith(arg, "--selftest=")) {
            out->selftest = true;
            out->selftestReport = ZString::FromCString(arg + 11);
            return;
        } else if (arg[0] != '-') {
            // With several plain arguments the last one wins.
            out->launch = ZString::FromCString(arg);
        }
    }
}

ZString EMLaunchText(const char* text) {
    ZString trimmed = ZString::FromCString(text != nullptr ? text : "");
    trimmed.Trim();
    ZString path;
    // A URL that FileUrlPath refuses is returned trimmed but otherwise unchanged.
    if (StartsWith(trimmed.CStr(), "file:") && FileUrlPath(trimmed.CStr(), path)) return path;
    return trimmed;
}
