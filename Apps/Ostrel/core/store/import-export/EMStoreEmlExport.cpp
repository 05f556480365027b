// A stored message written out as an .eml file.
#include "EMBodyLease.h"
#include "EMMimeWriter.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreFiles.h"
#include "EMStoreImportExport.h"
#include "ZFileSystem.h"

namespace EMStore {

bool ExportMessageToEml(const char* id, const char* destination, ZString* error) {
    if (error) error->Reset();
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t index = EMStoreFindId(messages, id);
    if (index < 0) return EMFail(error, "Message not found");
    ZString own;
    MessageFilePath(own, messages.items[index].id.CStr());
    bool toOwn = !destination || !*destination || own.Compare(destination) == 0;
    // The message's own file is the message as it arrived: rebuilding it
    // from the record would only lose what the record does not keep (cut
    // header lines, attachments past the 16th), so an export copies it.
    if (toOwn && ZFileSystem::Exists(own.CStr()) && !ZFileSystem::IsDir(own.CStr())) return true;
    ZBytes file = toOwn ? ZBytes() : ReadMessageFile(messages.items[index]);
    if (file.Size() > 0) {
        if (ZFileSystem::WriteAtomic(destination, file.Data(), uint32_t(file.Size()), false))
            return true;
        return EMFail(error, "Failed to write EML file to disk");
    }
    EMBodyLease body; // the body is read for the write and let go after it
    body.Load(index);
    const EMMessage& m = messages.items[index];
    if (m.bodyUnavailable) return EMFail(error, "Message body unavailable");
    return EMMime::WriteEmlFile(m, toOwn ? own.CStr() : destination, error);
}

} // namespace EMStore
