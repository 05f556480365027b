// Launch texts and workspace path checks on arbitrary bytes: every launch
// answer is JSON (and UTF-8 when the text was), and a path accepted inside
// a folder has no parent step and no control byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EMAppPaths.h"
#include "EMLaunchAction.h"
#include "ZJson.h"
#include "ZUtf.h"

namespace {

void CheckLaunch(const std::string& text) {
    ZString answer = EMBridge::LaunchActionToJson(text.c_str());
    ZJsonValue v;
    if (ZJsonValue::Parse(&v, answer.CStr()) != ZJsonValue::kOk) abort();
    if (v.kind != ZJsonValue::kObject) abort();
    ZJsonValue::Free(&v);
    if (ZUtf::IsValidUtf8(text.c_str(), int32_t(text.size())) &&
        !ZUtf::IsValidUtf8(answer.CStr(), answer.Length()))
        abort();
}

void CheckPaths(const std::string& path, const std::string& dir) {
    if (!EMBridge::IsPathInsideDir(path.c_str(), dir.c_str())) return;
    ZString p = EMBridge::NormalizePathForCompare(path.c_str());
    ZString d = EMBridge::NormalizePathForCompare(dir.c_str());
    if (p.Find("/../") >= 0 || p.Find("../") == 0 || p.Compare("..") == 0) abort();
    for (char c : path)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) abort();
    if (strncmp(p.CStr(), d.CStr(), size_t(d.Length())) != 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string first = input.substr(0, nul);
    std::string second = nul == std::string::npos ? "" : input.substr(nul + 1);
    second = second.substr(0, second.find('\0'));
    CheckLaunch(first);
    CheckPaths(first, second);
    return 0;
}
