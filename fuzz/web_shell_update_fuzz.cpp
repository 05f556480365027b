// The web shell's update check on arbitrary page arguments and server
// bodies: the check URL stays printable ASCII on the site it names, the
// answer is a JSON object (UTF-8 when the inputs were), and the edge
// reader stays within the eight edges.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZJson.h"
#include "ZUtf.h"
#include "ZWebShellCommands.h"
#include "ZWebShellUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string args = input.substr(0, nul);
    std::string body = nul == std::string::npos ? "" : input.substr(nul + 1);

    int32_t edge = ZWebShellParseEdge(args.c_str());
    if (edge != -1 && (edge < 1 || edge > 8)) abort();

    ZWebShellUpdateJob job;
    ZWebShellReadCheckArgs(args.c_str(), size % 2 == 1, job);
    for (int32_t i = 0; i < job.checkUrl.Length(); ++i) {
        uint8_t c = uint8_t(job.checkUrl.CharAt(i));
        if (c <= 0x20 || c >= 0x7F) abort();
    }
    if (job.checkUrl.Find("https://") != 0 || job.build <= 0) abort();
    if (!ZWebShellIsValidAppId(job.appId.CStr())) abort();

    ZString answer;
    ZString bodyText = ZString::FromData(body.data(), int32_t(body.size()));
    ZWebShellUpdateResultJson(answer, job, int32_t(size % 3 == 0 ? 404 : 200), bodyText);
    ZJsonValue v;
    if (ZJsonValue::Parse(&v, answer.CStr()) != ZJsonValue::kOk || v.kind != ZJsonValue::kObject)
        abort();
    ZJsonValue::Free(&v);
    if (ZUtf::IsValidUtf8(args.c_str(), int32_t(args.size())) &&
        ZUtf::IsValidUtf8(body.c_str(), int32_t(body.size())) &&
        !ZUtf::IsValidUtf8(answer.CStr(), answer.Length()))
        abort();
    return 0;
}
