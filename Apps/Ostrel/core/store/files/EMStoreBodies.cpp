// Message files: written from records, read back on demand for bodies.
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreTables.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZLog.h"
#include "ZPath.h"

#include <cstring>
#include <utility>

namespace {

// What only the file holds moves into the stored record; the index fields
// keep their stored values.
void TakeBody(EMMessage& stored, EMMessage& parsed) {
    stored.textBody.Swap(parsed.textBody);
    stored.htmlBody.Swap(parsed.htmlBody);
    stored.sanitizedHtml.Swap(parsed.sanitizedHtml);
    stored.rawHeaders.Swap(parsed.rawHeaders);
    stored.bccList.Swap(parsed.bccList);
    stored.replyTo.Swap(parsed.replyTo);
    stored.inReplyTo.Swap(parsed.inReplyTo);
    stored.references.Swap(parsed.references);
    // The id, snippet and size are index fields, so the file's values only fill gaps and a value
    // already in the record wins.
    if (stored.messageId.IsEmpty()) stored.messageId.Swap(parsed.messageId);
    if (stored.snippet.IsEmpty()) stored.snippet.Swap(parsed.snippet);
    if (stored.sizeBytes == 0) stored.sizeBytes = parsed.sizeBytes;
    // The parsed count is clamped to 0..kEMMaxAttachments, because the loop below uses it to index
    // the fixed attachment slots of both records.
    int32_t n = parsed.attachmentCount;
    n = n < 0 ? 0 : n > kEMMaxAttachments ? kEMMaxAttachments : n;
    stored.attachmentCount = n;
    for (int32_t i = 0; i < n; i++)
        EMAttachment::MoveAssign(stored.attachments[i], parsed.attachments[i]);
    stored.hasCalendarInvite = parsed.hasCalendarInvite;
    if (!parsed.calendarEventId.IsEmpty()) stored.calendarEventId.Swap(parsed.calendarEventId);
    stored.icsRaw.Swap(parsed.icsRaw);
    // WriteMessageEml reads this flag later: a record with cut headers must not replace the fuller
    // file it came from.
    stored.headersCut = parsed.headersCut;
    // Lines of earlier builds did not keep the request: the file's header
    // brings it back. The file never takes one away.
    stored.requestReadReceipt = stored.requestReadReceipt || parsed.requestReadReceipt;
}

} // namespace

namespace EMStore {

// Writing, reading, removing and loading all build the path here, so they agree on the file name
// even when SafeIdForFile has to change the id.
void MessageFilePath(ZString& out, const char* id) {
    ZString name;
    SafeIdForFile(name, id, "msg");
    name.AppendCString(".eml");
    ZPath::Join(out, EMStoreState().emlDir, name);
}

bool WriteMessageEml(const EMMessage& message) {
    const EMStoreBlock& s = EMStoreState();
    // The demo's messages are never read back: they live in memory only.
    if (s.emlDir.IsEmpty() || message.id.IsEmpty() || IsDemoMessageId(message.id.CStr()))
        return false;
    // A record without its body would be written as an almost empty message over the complete
    // file.
    if (!message.bodyLoaded || message.bodyUnavailable) return false;
    ZString path, error;
    MessageFilePath(path, message.id.CStr());
    // The record holds fewer header lines than its file, so an existing file stays; with no file
    // there, the shortened form is still written.
    if (message.headersCut && ZFileSystem::Exists(path.CStr())) return false;
    if (EMMime::WriteEmlFile(message, path.CStr(), &error)) return true;
    ZLOG(ZLog::kWarning, "EMStore", "%s: %s", path.CStr(), error.CStr());
    return false;
}

// Empty bytes stand for no folder, no id or nothing read; ExportMessageToEml then rebuilds the
// file from the record.
ZBytes ReadMessageFile(const EMMessage& message) {
    if (EMStoreState().emlDir.IsEmpty() || message.id.IsEmpty()) return ZBytes();
    ZString path;
    MessageFilePath(path, message.id.CStr());
    return ZFile::ReadAll(path.CStr());
}

void RemoveMessageFile(const EMMessage& message) {
    if (EMStoreState().emlDir.IsEmpty() || message.id.IsEmpty()) return;
    ZString path;
    MessageFilePath(path, message.id.CStr());
    // A file that was already gone is no failure; the warning is only for one that is still there
    // after the attempt.
    if (!ZFileSystem::RemoveFile(path.CStr()) && ZFileSystem::Exists(path.CStr()))
        ZLOG(ZLog::kWarning, "EMStore", "%s: could not be deleted", path.CStr());
}

// False means a bad index and nothing else. True does not promise a body: callers have to look at
// bodyUnavailable as well.
bool EnsureBodyLoaded(int32_t index) {
    EMStoreBlock& s = EMStoreState();
    if (index < 0 || index >= s.messages.count) return false;
    EMMessage& stored = s.messages.items[index];
    if (stored.bodyLoaded) return true;
    // Set before the read, so a missing or damaged file is tried and logged once and not again on
    // each later call.
    stored.bodyLoaded = true; // once, whatever comes of it
    if (s.emlDir.IsEmpty() || stored.id.IsEmpty()) {
        stored.bodyUnavailable = true;
        return true;
    }
    ZString path, error;
    MessageFilePath(path, stored.id.CStr());
    // Parsing goes into a separate record, so a failed read leaves the stored index fields as they
    // were.
    EMMessage parsed;
    if (!EMMime::ReadEmlFile(path.CStr(), &parsed, &error)) {
        stored.bodyUnavailable = true;
        ZLOG(ZLog::kWarning, "EMStore", "%s: %s; the message shows without its body", path.CStr(),
             error.CStr());
        return true;
    }
    TakeBody(stored, parsed);
    return true;
}

// The body read here stays in the table after the call, unlike one read through EMBodyLease, which
// drops it on release.
bool FindMessage(const char* id, EMMessage* out) {
    int32_t i = EMStoreFindId(EMStoreState().messages, id);
    if (i < 0) return false;
    EnsureBodyLoaded(i);
    if (out) EMMessage::Assign(*out, EMStoreState().messages.items[i]);
    return true;
}

} // namespace EMStore
