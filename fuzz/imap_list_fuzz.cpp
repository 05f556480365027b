// Folder-role detection and the CAPABILITY readers on arbitrary reply lines
// (one line per input line): never crash, fill only empty fields, and every
// name they keep is a usable mailbox name (no CR, LF or NUL, not empty).
#include "EMAccount.h"
#include "EMImapText.h"

#include <cstdlib>
#include <vector>

namespace {

void CheckName(const ZString& name) {
    for (int32_t i = 0; i < name.Length(); i++)
        if (name.CharAt(i) == '\r' || name.CharAt(i) == '\n' || name.CharAt(i) == 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ZString> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != '\n') continue;
        lines.push_back(
            ZString::FromData(reinterpret_cast<const char*>(data + start), int32_t(i - start)));
        start = i + 1;
    }
    EMAccount account;
    account.remoteArchiveFolder = ZString::FromCString("Kept");
    EMProtocol::DetectFolderRole(lines.data(), int32_t(lines.size()), &account);
    if (account.remoteArchiveFolder.Compare("Kept") != 0) abort();
    for (const ZString* name : {&account.remoteSentFolder, &account.remoteDraftsFolder,
                                &account.remoteTrashFolder, &account.remoteSpamFolder})
        CheckName(*name);
    for (const ZString& line : lines) {
        ZString attributes, name;
        char delimiter = 0;
        if (EMProtocol::ParseListLine(line, &attributes, &delimiter, &name)) {
            if (name.IsEmpty()) abort();
            CheckName(name);
        }
    }
    ZString mechanisms = EMProtocol::ImapAuthMechanisms(lines.data(), int32_t(lines.size()));
    if (mechanisms.Length() > int32_t(size)) abort();
    EMProtocol::ImapHasCapability(lines.data(), int32_t(lines.size()), "AUTH=CRAM-MD5");
    return 0;
}
