// Leftovers of interrupted writes, put right at open.
#include "EMStoreLeftovers.h"

#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMTextSet.h"
#include "ZAtomicFileWriter.h"
#include "ZDirWalker.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZLog.h"
#include "ZPath.h"
#include "ZSecretStore.h"

#include <cstring>

namespace {

constexpr char kMessageSuffix[] = ".eml";
// Has to match kMessageSuffix: stems are cut from file names by this length.
constexpr int32_t kMessageSuffixLength = 4;
constexpr int32_t kMaxRecoveredNames = 1000;

using NameTest = bool (*)(const char* name);

// A file name as a record of a store table.
struct FileName {
    ZString text;
    static FileName& Assign(FileName& target, const FileName& source) {
        target.text = source.text;
        return target;
    }
};

struct Listing {
    NameTest accept;
    EMStoreTable<FileName> names{0};
};

// True goes on with the walk, also past skipped entries. When the table cannot take another name
// the walk stops, and the listing holds just the files found so far.
bool CollectFile(const ZDirWalkEntry& entry, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (entry.isDirectory || entry.isReparsePoint || !listing->accept(entry.name)) return true;
    FileName* slot = listing->names.Append();
    if (slot) slot->text = ZString::FromCString(entry.name);
    return slot != nullptr;
}

// The folder's own files whose names pass the test.
void ListFiles(const ZString& folder, Listing& listing) {
    if (folder.IsEmpty()) return;
    ZDirWalker walker;
    walker.SetMaxDepth(1);
    walker.Walk(folder.CStr(), CollectFile, &listing);
}

bool EndsWith(const char* name, const char* suffix) {
    size_t n = strlen(name), k = strlen(suffix);
    // The name must be longer than the suffix, so a file called just ".eml" does not match. Code
    // that cuts the suffix off can count on a stem of at least one byte.
    return n > k && memcmp(name + n - k, suffix, k) == 0;
}

// A temporary file that a writer still holds is work in progress and not a leftover.
bool IsWriterLeftover(const char* name) {
    return ZAtomicFileWriter::IsTemporaryName(name) && !ZAtomicFileWriter::IsHeld(name);
}

// Secrets are written under their own temporary suffix, so "x.sec" followed by that suffix matches
// while the finished "x.sec" does not.
bool IsSecretLeftover(const char* name) {
    ZString sealed = ZString::FromCString(".sec");
    sealed.AppendCString(ZSecretStore::kTemporarySuffix);
    return EndsWith(name, sealed.CStr());
}

bool IsMessageFileName(const char* name) {
    return EndsWith(name, kMessageSuffix);
}

// Matches the names EMSetAside gives a damaged index, with or without the trailing number. The
// second comparison runs only after the whole index name matched, so it starts inside the string.
bool IsSetAsideIndexName(const char* name) {
    static const size_t length = strlen(kEMIndexFileName);
    return strncmp(name, kEMIndexFileName, length) == 0 &&
           strncmp(name + length, ".broken-", 8) == 0;
}

// Tested again just before each removal: a writer may have begun since.
int32_t RemoveIn(const ZString& folder, NameTest leftover) {
    // The names are collected before anything is deleted, so the folder does not change under the
    // walk.
    Listing listing{leftover};
    ListFiles(folder, listing);
    int32_t removed = 0;
    for (int32_t i = 0; i < listing.names.count; i++) {
        const ZString& name = listing.names.items[i].text;
        ZString path;
        ZPath::Join(path, folder, name);
        if (leftover(name.CStr()) && ZFileSystem::RemoveFile(path.CStr())) removed++;
    }
    return removed;
}

// The file names of the table's messages. Ids that are file names as they
// stand are used in place; the others get a copy in `copies`.
bool NameMessages(EMTextSet& named, EMStoreTable<FileName>& copies) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    // Room for every message is reserved up front, so the Append below cannot fail and the copies
    // do not move while the set refers to them. For the same reason `copies` and the message table
    // must stay unchanged for as long as `named` is in use.
    if (!named.Init(messages.count + 1, false) || !copies.Reserve(messages.count + 1)) return false;
    for (int32_t i = 0; i < messages.count; i++) {
        const ZString& id = messages.items[i].id;
        if (EMStore::IsFileSafeId(id.CStr(), id.Length())) {
            named.Add(id.CStr(), id.Length());
            continue;
        }
        ZString& copy = copies.Append()->text; // room reserved
        // The same call with the same "msg" as in MessageFilePath, so the name equals the stem of
        // the message's file.
        EMStore::SafeIdForFile(copy, id.CStr(), "msg");
        named.Add(copy.CStr(), copy.Length());
    }
    return true;
}

// recovered/<stem>.eml, or with "-2", "-3" ... when taken; empty when none is free.
void FreeRecoveredPath(ZString& out, const ZString& folder, const ZString& name) {
    ZString stem;
    name.Left(stem, name.Length() - kMessageSuffixLength);
    ZPath::Join(out, folder, name);
    // With "a.eml" and "a-2.eml" taken, the first pass tries "a-2.eml" and the second settles on
    // "a-3.eml". After "a-1000.eml" the search gives up.
    for (int32_t n = 2; ZFileSystem::Exists(out.CStr()); n++) {
        if (n > kMaxRecoveredNames) {
            out.Reset();
            return;
        }
        ZString numbered;
        ZString::Format(numbered, "%s-%d%s", stem.CStr(), n, kMessageSuffix);
        ZPath::Join(out, folder, numbered);
    }
}

void RecoveredFolder(ZString& out) {
    ZPath::Join(out, EMStoreState().dataRoot, ZString::FromCString(kEMRecoveredFolder));
}

// On any failure the file stays in eml/ under its old name and is not counted as moved.
bool MoveToRecovered(const ZString& name) {
    ZString folder, from, to;
    RecoveredFolder(folder);
    if (!ZFileSystem::MakeDir(folder.CStr())) return false;
    FreeRecoveredPath(to, folder, name);
    ZPath::Join(from, EMStoreState().emlDir, name);
    // An empty target means that no free name was found, and is handled like a failed rename.
    if (!to.IsEmpty() && ZFile::Rename(from.CStr(), to.CStr())) return true;
    ZLOG(ZLog::kWarning, "EMStore", "%s: named by no index line, and could not be moved to %s",
         from.CStr(), folder.CStr());
    return false;
}

// A file of recovered/ that a message names again goes back to eml/,
// unless eml/ has one of that name.
bool MoveBack(const ZString& folder, const ZString& name) {
    // The file in eml/ wins: if one of that name exists, the recovered copy stays where it is and
    // is not counted.
    ZString from, to;
    ZPath::Join(from, folder, name);
    ZPath::Join(to, EMStoreState().emlDir, name);
    return !ZFileSystem::Exists(to.CStr()) && ZFile::Rename(from.CStr(), to.CStr());
}

bool IsNamed(const EMTextSet& named, const ZString& name) {
    // The set holds names without the suffix, so it is cut off before the lookup.
    return named.Find(name.CStr(), name.Length() - kMessageSuffixLength) >= 0;
}

// Each direction gets its own report, and a count of zero none, so an ordinary start adds nothing
// to the notices.
void ReportMoves(int32_t back, int32_t moved, const ZString& folder) {
    ZString line, notice;
    if (back > 0) {
        ZString::Format(line,
                        "%s: %d message file%s named by an index line again; moved back to eml/",
                        kEMRecoveredFolder, back, back == 1 ? "" : "s");
        ZString::Format(notice, "%d message%s kept aside in %s %s back in the message list.", back,
                        back == 1 ? "" : "s", folder.CStr(), back == 1 ? "is" : "are");
        EMReportAtOpen(line, notice);
    }
    if (moved > 0) {
        ZString::Format(line, "eml: %d message file%s named by no index line; moved to %s/", moved,
                        moved == 1 ? "" : "s", kEMRecoveredFolder);
        ZString::Format(notice,
                        "%d message%s not in the message list %s kept aside, unchanged, in %s.",
                        moved, moved == 1 ? "" : "s", moved == 1 ? "was" : "were", folder.CStr());
        EMReportAtOpen(line, notice);
    }
}

} // namespace

// The test for secrets knows no held files, unlike the one for the other folders, so this has to
// run while no secret is being written.
int32_t EMRemoveStaleTemporaries() {
    const EMStoreBlock& s = EMStoreState();
    int32_t removed =
        RemoveIn(s.dataRoot, IsWriterLeftover) + RemoveIn(s.emlDir, IsWriterLeftover) +
        RemoveIn(s.attachmentsDir, IsWriterLeftover) + RemoveIn(s.secretsDir, IsSecretLeftover);
    if (removed > 0)
        ZLOG(ZLog::kInfo, "EMStore", "%s: removed %d temporary files of unfinished writes",
             s.dataRoot.CStr(), removed);
    return removed;
}

// The message table must be filled before this runs: files are judged by the ids in it, and with
// an empty table each message file would count as unnamed. Without moveUnnamed nothing leaves
// eml/, but files in recovered/ that are named again still return.
void EMPlaceMessageFiles(bool moveUnnamed) {
    const EMStoreBlock& s = EMStoreState();
    ZString folder;
    RecoveredFolder(folder);
    Listing kept{IsMessageFileName}, files{IsMessageFileName};
    // Both folders are listed before any file moves, so a file brought back below is not looked at
    // a second time.
    if (ZFileSystem::Exists(folder.CStr())) ListFiles(folder, kept);
    if (moveUnnamed) ListFiles(s.emlDir, files);
    if (kept.names.count == 0 && files.names.count == 0) return;
    EMTextSet named;
    EMStoreTable<FileName> copies{0};
    // Without the complete set nothing is moved, since a message missing from it would have its
    // file taken out of eml/.
    if (!NameMessages(named, copies)) return;
    int32_t back = 0, moved = 0;
    // A move adds 1 and a refused one 0, so the report counts only files that really changed
    // place.
    for (int32_t i = 0; i < kept.names.count; i++)
        if (IsNamed(named, kept.names.items[i].text))
            back += MoveBack(folder, kept.names.items[i].text);
    for (int32_t i = 0; i < files.names.count; i++)
        if (!IsNamed(named, files.names.items[i].text))
            moved += MoveToRecovered(files.names.items[i].text);
    ReportMoves(back, moved, folder);
}

// The answer comes from the folder itself, so a copy set aside at an earlier start counts for as
// long as it lies there.
bool EMIndexSetAside() {
    Listing aside{IsSetAsideIndexName};
    ListFiles(EMStoreState().dataRoot, aside);
    return aside.names.count > 0;
}

void EMRemoveDemoMailFiles() {
    ZString& ids = EMStoreState().demoMailIds;
    // Every id in the list, the last one included, has to end in a line break, because the scan
    // moves on to end + 1. "a\nbc\n" gives "a" from 0 to 1 and "bc" from 2 to 4, then stops at 5.
    for (int32_t start = 0; start < ids.Length();) {
        int32_t end = ids.FindCharFrom('\n', start);
        ZString id, path;
        ids.Substr(id, start, end - start);
        EMStore::MessageFilePath(path, id.CStr());
        // Never the file of a message the store holds under the same id.
        if (EMStoreFindId(EMStoreState().messages, id.CStr(), id.Length()) < 0)
            ZFileSystem::RemoveFile(path.CStr());
        start = end + 1;
    }
    // The list is cleared even if a file could not be removed, so each id is tried once.
    ids.Reset();
}
