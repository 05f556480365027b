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

constexpr char kRecoveredFolder[] = "recovered";
constexpr char kMessageSuffix[] = ".eml";
// Length of kMessageSuffix without its terminator. Cutting this many bytes off a name is right
// only after IsMessageFileName has accepted it.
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
    // Limit 0 means the list may grow as far as memory allows.
    EMStoreTable<FileName> names{0};
};

// Entries passed over return true just like collected ones. False comes only from a failed Append,
// and the names gathered before it stay in the listing and are still used.
bool CollectFile(const ZDirWalkEntry& entry, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (entry.isDirectory || entry.isReparsePoint || !listing->accept(entry.name)) return true;
    FileName* slot = listing->names.Append();
    if (slot) slot->text = ZString::FromCString(entry.name);
    return slot != nullptr;
}

// The folder's own files whose names pass the test.
void ListFiles(const ZString& folder, Listing& listing) {
    // Names are collected first and acted on after the walk, so no file is removed or renamed
    // while its folder is being walked.
    if (folder.IsEmpty()) return;
    ZDirWalker walker;
    walker.SetMaxDepth(1);
    walker.Walk(folder.CStr(), CollectFile, &listing);
}

bool EndsWith(const char* name, const char* suffix) {
    size_t n = strlen(name), k = strlen(suffix);
    // The strict n > k refuses a name that is nothing but the suffix: ".eml" has n = 4 and k = 4
    // and fails, so an accepted message file has a stem of at least one byte.
    return n > k && memcmp(name + n - k, suffix, k) == 0;
}

// A temporary name that is still held is left alone, because its writer has not finished with it.
bool IsWriterLeftover(const char* name) {
    return ZAtomicFileWriter::IsTemporaryName(name) && !ZAtomicFileWriter::IsHeld(name);
}

bool IsSecretLeftover(const char* name) {
    ZString sealed = ZString::FromCString(".sec");
    sealed.AppendCString(ZSecretStore::kTemporarySuffix);
    return EndsWith(name, sealed.CStr());
}

bool IsMessageFileName(const char* name) {
    return EndsWith(name, kMessageSuffix);
}

// Tested again just before each removal: a writer may have begun since.
int32_t RemoveIn(const ZString& folder, NameTest leftover) {
    Listing listing{leftover};
    ListFiles(folder, listing);
    int32_t removed = 0;
    for (int32_t i = 0; i < listing.names.count; i++) {
        const ZString& name = listing.names.items[i].text;
        ZString path;
        ZPath::Join(path, folder, name);
        // A file that cannot be removed is not counted and does not stop the others.
        if (leftover(name.CStr()) && ZFileSystem::RemoveFile(path.CStr())) removed++;
    }
    return removed;
}

// The file names of the table's messages. Ids that are file names as they
// stand are used in place; the others get a copy in `copies`.
bool NameMessages(EMTextSet& named, EMStoreTable<FileName>& copies) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    // Room for every message is taken at once, so the Append below cannot return null and the
    // copies do not move while the set is filled from them. The + 1 keeps both requests above zero
    // for an empty table.
    if (!named.Init(messages.count + 1, false) || !copies.Reserve(messages.count + 1)) return false;
    for (int32_t i = 0; i < messages.count; i++) {
        const ZString& id = messages.items[i].id;
        if (EMStore::IsFileSafeId(id.CStr(), id.Length())) {
            named.Add(id.CStr(), id.Length());
            continue;
        }
        ZString& copy = copies.Append()->text; // room reserved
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
    // Each turn tests the path built by the turn before. With a.eml and a-2.eml taken, n = 2
    // builds a-2.eml, n = 3 builds a-3.eml, and the loop ends there. The last name tried is
    // a-1000.eml; if that exists too, n = 1001 empties the path.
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

bool MoveToRecovered(const ZString& name) {
    EMStoreBlock& s = EMStoreState();
    ZString folder, from, to;
    ZPath::Join(folder, s.dataRoot, ZString::FromCString(kRecoveredFolder));
    // Made only when there is a file to move, so a store with nothing to recover gets no such
    // folder.
    if (!ZFileSystem::MakeDir(folder.CStr())) return false;
    FreeRecoveredPath(to, folder, name);
    ZPath::Join(from, s.emlDir, name);
    // An empty target means no free name was found. The rename is then skipped and the file stays
    // where it is, with the same warning as for a failed rename.
    if (!to.IsEmpty() && ZFile::Rename(from.CStr(), to.CStr())) return true;
    ZLOG(ZLog::kWarning, "EMStore", "%s: named by no index line, and could not be moved to %s",
         from.CStr(), folder.CStr());
    return false;
}

} // namespace

int32_t EMRemoveStaleTemporaries() {
    const EMStoreBlock& s = EMStoreState();
    // ListFiles does not descend, so each folder is named here. Secrets have their own test
    // because their temporaries carry a different suffix.
    int32_t removed =
        RemoveIn(s.dataRoot, IsWriterLeftover) + RemoveIn(s.emlDir, IsWriterLeftover) +
        RemoveIn(s.attachmentsDir, IsWriterLeftover) + RemoveIn(s.secretsDir, IsSecretLeftover);
    if (removed > 0)
        ZLOG(ZLog::kInfo, "EMStore", "%s: removed %d temporary files of unfinished writes",
             s.dataRoot.CStr(), removed);
    return removed;
}

// A file counts as unnamed when no message in the table has its stem. That holds only if the index
// loaded whole: after a partial load, the files of the messages that were not read would be moved
// too.
int32_t EMRecoverUnnamedMessageFiles() {
    Listing files{IsMessageFileName};
    ListFiles(EMStoreState().emlDir, files);
    if (files.names.count == 0) return 0;
    EMTextSet named;
    EMStoreTable<FileName> copies{0};
    // With an incomplete set of names, files that belong to messages would look unnamed, so
    // nothing is moved.
    if (!NameMessages(named, copies)) return 0;
    int32_t moved = 0;
    for (int32_t i = 0; i < files.names.count; i++) {
        const ZString& name = files.names.items[i].text;
        // The set holds names without the suffix: "m1.eml" has 6 bytes and is looked up by its
        // first 2, "m1".
        if (named.Find(name.CStr(), name.Length() - kMessageSuffixLength) >= 0) continue;
        moved += MoveToRecovered(name);
    }
    if (moved == 0) return 0;
    ZString line;
    ZString::Format(line, "eml: %d message file%s named by no index line; moved to %s/", moved,
                    moved == 1 ? "" : "s", kRecoveredFolder);
    EMReportAtOpen(line);
    return moved;
}
