// Attachments of a stored message written out as files. Names the store
// makes up go through SafeAttachmentFileName, so a file written into a
// folder stays in that folder whatever name the sender gave it.
#include "EMBodyLease.h"
#include "EMMimeTransfer.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreFiles.h"
#include "EMStoreImportExport.h"
#include "ZFileSystem.h"
#include "ZPath.h"

#include <cstring>

namespace {

constexpr char kWriteFailed[] = "Failed to write attachment file";

int32_t SlotCount(const EMMessage& m) {
    int32_t n = m.attachmentCount;
    return n < 0 ? 0 : n > kEMMaxAttachments ? kEMMaxAttachments : n;
}

// The first slot with the id; "*" is the first slot at all.
int32_t FindSlot(const EMMessage& m, const char* attachmentId) {
    if (!attachmentId || !*attachmentId) return -1;
    int32_t n = SlotCount(m);
    if (strcmp(attachmentId, "*") == 0) return n > 0 ? 0 : -1;
    for (int32_t i = 0; i < n; i++)
        if (m.attachments[i].id.Compare(attachmentId) == 0) return i;
    return -1;
}

// The decoded content into the file; an attachment without content fails.
bool WriteContent(const EMAttachment& a, const ZString& path) {
    if (a.dataBase64.IsEmpty()) return false;
    ZBytes data = EMMime::DecodeBase64(a.dataBase64.CStr(), a.dataBase64.Length());
    return EMStore::WriteFilePlain(path.CStr(), data.Data(), data.Size());
}

void PathIn(ZString& out, const ZString& folder, const EMAttachment& a) {
    ZString name;
    EMStore::SafeAttachmentFileName(name, a.fileName.CStr());
    ZPath::Join(out, folder, name);
}

// The message at *index with its body read (held by the lease); false with
// the error text when there is none.
bool LoadMessage(const char* id, EMBodyLease& body, int32_t* index, ZString* error) {
    if (error) error->Reset();
    *index = EMStoreFindId(EMStoreState().messages, id);
    if (*index < 0) return EMFail(error, "Message not found");
    body.Load(*index);
    if (EMStoreState().messages.items[*index].bodyUnavailable)
        return EMFail(error, "Message body unavailable");
    return true;
}

} // namespace

namespace EMStore {

bool SaveAttachmentToFile(const char* messageId, const char* attachmentId, const char* destination,
                          ZString* outPath, ZString* error) {
    EMBodyLease body;
    int32_t index = -1;
    if (!LoadMessage(messageId, body, &index, error)) return false;
    const EMMessage& m = EMStoreState().messages.items[index];
    int32_t slot = FindSlot(m, attachmentId);
    if (slot < 0) return EMFail(error, "Attachment ID not found");
    ZString target;
    if (destination && *destination) {
        target = ZString::FromCString(destination); // the user's own choice
    } else {
        const ZString& folder = EMStoreState().attachmentsDir;
        if (folder.IsEmpty() || !ZFileSystem::MakeDir(folder.CStr()))
            return EMFail(error, kWriteFailed);
        PathIn(target, folder, m.attachments[slot]);
    }
    if (!WriteContent(m.attachments[slot], target)) return EMFail(error, kWriteFailed);
    if (outPath) *outPath = target;
    return true;
}

bool SaveAllAttachments(const char* messageId, const char* folder, int32_t* outCount,
                        ZString* error) {
    if (outCount) *outCount = 0;
    EMBodyLease body;
    int32_t index = -1;
    if (!LoadMessage(messageId, body, &index, error)) return false;
    ZString target =
        folder && *folder ? ZString::FromCString(folder) : EMStoreState().attachmentsDir;
    if (target.IsEmpty() || !ZFileSystem::MakeDir(target.CStr()))
        return EMFail(error, kWriteFailed);
    const EMMessage& m = EMStoreState().messages.items[index];
    int32_t saved = 0;
    ZString path;
    for (int32_t i = 0; i < SlotCount(m); i++) {
        if (m.attachments[i].isInline) continue;
        PathIn(path, target, m.attachments[i]);
        if (WriteContent(m.attachments[i], path)) saved++;
    }
    if (outCount) *outCount = saved;
    if (saved == 0) return EMFail(error, "No downloadable attachments found");
    return true;
}

} // namespace EMStore
