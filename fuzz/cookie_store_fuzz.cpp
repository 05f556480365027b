// Set-Cookie values, hosts and paths (split at newlines) stored in one jar,
// then Cookie headers built: no crash, and the jar stays within its bounds.
#include "ZCookieJar.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++)
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    ZCookieJar jar;
    int64_t now = 1700000000;
    for (size_t i = 0; i < lines.size(); i += 3) {
        const std::string& value = lines[i];
        std::string host = i + 1 < lines.size() ? lines[i + 1] : "example.com";
        std::string path = i + 2 < lines.size() ? lines[i + 2] : "/";
        bool secure = value.size() % 2;
        jar.StoreSetCookie(value.c_str(), host.c_str(), path.c_str(), secure, now);
        ZString header = jar.BuildCookieHeader(host.c_str(), path.c_str(), !secure, now + 1);
        if (jar.Count() < 0 || jar.Count() > ZCookieJar::kCapacity) abort();
        now += 7;
    }
    int64_t t = 0;
    ZCookieJar::ParseCookieDate(text.data(), int32_t(text.size()), &t);
    return 0;
}
