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
    // from the record would only lose what the record does not keep.
    if (toOwn && ZFileSystem::Exists(own.CStr()) && !ZFileSystem::IsDir(own.CStr())) return true;
    EMBodyLease body; // the body is read for the write and let go after it
    body.Load(index);
    const EMMessage& m = messages.items[index];
    if (m.bodyUnavailable) return EMFail(error, "Message body unavailable");
    // A record with cut headers is not the whole message: its file is.
    ZBytes file = m.headersCut && !toOwn ? ReadMessageFile(m) : ZBytes();
    if (file.Size() == 0) return EMMime::WriteEmlFile(m, toOwn ? own.CStr() : destination, error);
    if (ZFileSystem::WriteAtomic(destination, file.Data(), uint32_t(file.Size()), false))
        return true;
    return EMFail(error, "Failed to write EML file to disk");
}

} // namespace EMStore
