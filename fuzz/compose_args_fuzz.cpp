// The compose argument reader on arbitrary JSON: two authorised files (one
// with a comma in its name) so path splitting reaches real reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EMBridge.h"
#include "EMCompose.h"
#include "EMComposeArgs.h"
#include "ZFileSystem.h"

namespace {

void Setup() {
    char dir[] = "/tmp/compose_args_fuzz.XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    const std::string files[] = {std::string(dir) + "/a.txt", std::string(dir) + "/b,c.pdf"};
    for (const std::string& f : files) {
        ZFileSystem::WriteAtomic(f.c_str(), "data", 4, false);
        EMBridge::AuthorizeAttachmentPath(f.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    EMCompose compose;
    ZString error;
    bool ok = EMBridge::ParseComposeArgs(text.c_str(), &compose, &error);
    if (ok && !error.IsEmpty()) abort();
    if (compose.attachmentCount < 0 || compose.attachmentCount > kEMMaxAttachments) abort();
    for (int32_t i = 0; i < compose.attachmentCount; ++i) {
        if (compose.attachments[i].sha256.Length() != 64) abort();
    }
    return 0;
}
