/*
 * Begin opens a randomly named temporary, Write and CopyFrom append to it, and Finish renames it
 * over the target or abandons it. An open m_file is what marks a writer as active, and m_failed
 * makes the first failure stick until the next Begin. Writers share one linked list, guarded by a
 * mutex, through which IsHeld sees the temporaries in use. A writer is on that list from before
 * its file is created until after the file has been renamed or removed.
 */
#include "ZAtomicFileWriter.h"

#include "ZFileSystem.h"
#include "ZMutex.h"
#include "ZPath.h"
#include "ZSysFile.h"
#include "ZSysFileInfo.h"

#include <cstring>

namespace {

constexpr uint64_t kChunk = 1u << 20;
constexpr int kNameAttempts = 4;
constexpr int kSideNames = 9;

constexpr char kTemporaryMark[] = ".tmp-";
constexpr int32_t kTemporaryMarkLength = 5;
constexpr int32_t kTemporaryDigits = 32;

// The writers holding a temporary. Never destroyed: a writer on another
// thread may still finish while the process exits.
struct HeldList {
    ZMutex mutex;
    ZAtomicFileWriter* head = nullptr;
    HeldList() { mutex.Init(); }
};

HeldList& Held() {
    // Built on first use; C++ runs this initialisation once even when several threads arrive
    // together.
    static HeldList list;
    return list;
}

const char* FileNamePart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A rename is recorded in the folder, so the folder needs its own flush for the new name to
// survive a crash.
void FlushFolderOf(const char* path) {
    ZString dir;
    ZPath::DirName(dir, ZString::FromCString(path));
    ZSysFsyncDir(dir.IsEmpty() ? "." : dir.CStr());
}

// The first of path.old, path.old.1 .. path.old.8 that is free after
// deleting it, else a random name.
bool PickSideName(const char* path, ZString& side) {
    for (int i = 0; i < kSideNames; i++) {
        side = ZString::FromCString(path);
        side.AppendCString(".old");
        if (i) {
            ZString n;
            n.Printf(".%d", i);
            side.Append(n);
        }
        // The result is not needed: whether the name was absent or could not be deleted, the test
        // that follows decides. For i = 2 the name tried is path.old.2.
        ZSysUnlink(side.CStr());
        if (!ZFileSystem::Exists(side.CStr())) return true;
    }
    ZString suffix;
    ZFileSystem::RandomSuffix(suffix, ".old-");
    if (suffix.IsEmpty()) return false;
    side = ZString::FromCString(path);
    side.Append(suffix);
    return true;
}

bool ReplaceKeepingSide(const char* path, const ZString& tmp) {
    ZString side;
    if (!PickSideName(path, side)) return false;
    // No file has the target's name between the two renames, which is why this route is taken only
    // after a direct rename has failed.
    bool moved = ZSysRename(path, side.CStr());
    if (ZSysRename(tmp.CStr(), path)) {
        if (moved) ZSysUnlink(side.CStr());
        return true;
    }
    // Puts the old target back under its name, provided it was moved at all.
    if (moved) ZSysRename(side.CStr(), path);
    return false;
}

} // namespace

// Read-write, so that the committed file can be read back through it. The
// name is held before the file exists, so a clean-up never sees it unheld.
bool ZAtomicFileWriter::Begin(const char* path, bool keepSideFile) {
    // A writer can be used again: an unfinished temporary from an earlier Begin is removed first.
    Abandon();
    if (!path || !*path) return false;
    int32_t existing = ZSysFileMode(path);
    uint32_t mode = existing >= 0 ? uint32_t(existing) : 0600u;
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        ZString suffix;
        ZFileSystem::RandomSuffix(suffix, kTemporaryMark);
        if (suffix.IsEmpty()) break;
        // m_temporary changes only while the writer is off the held list, because IsHeld may read
        // it from another thread.
        m_temporary = ZString::FromCString(path);
        m_temporary.Append(suffix);
        Hold();
        // Exclusive creation fails on a name that already exists instead of opening that file. Any
        // failure to open uses up one attempt and leads to a fresh suffix.
        int32_t fd = ZSysOpenMode(m_temporary.CStr(),
                                  kZSysOpenReadWrite | kZSysOpenCreate | kZSysOpenExclusive, mode);
        if (fd != -1) {
            m_file.Reset(fd);
            m_path = ZString::FromCString(path);
            m_keepSideFile = keepSideFile;
            m_failed = false;
            return true;
        }
        // Hold runs again on the next attempt, and linking the same writer twice would corrupt the
        // list.
        LetGo();
    }
    m_temporary.Reset();
    return false;
}

bool ZAtomicFileWriter::Fail() {
    m_failed = true;
    return false;
}

bool ZAtomicFileWriter::Write(const void* data, uint64_t length) {
    // Null data is accepted with length 0. Writing without a successful Begin also counts as a
    // failure.
    if (!m_file.IsOpen() || m_failed || (length && !data)) return Fail();
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t off = 0; off < length;) {
        // A 2.5 MiB write goes out as 1 MiB, 1 MiB and 512 KiB, so each length fits the int32_t
        // that WriteData is given.
        uint64_t n = length - off < kChunk ? length - off : kChunk;
        if (!m_file.WriteData(bytes + off, int32_t(n))) return Fail();
        off += n;
    }
    return true;
}

bool ZAtomicFileWriter::CopyFrom(const ZFile& source, uint64_t offset, uint64_t length) {
    if (!m_file.IsOpen() || m_failed) return Fail();
    // Tested after the state, so that an empty copy still reports an earlier failure.
    if (length == 0) return true;
    if (!ZSysCopyFileRange(source.Descriptor(), offset, length, m_file.Descriptor())) return Fail();
    return true;
}

bool ZAtomicFileWriter::Commit(ZFile* keepOpen) {
    return Finish(keepOpen, true);
}

bool ZAtomicFileWriter::CommitUnflushed(ZFile* keepOpen) {
    return Finish(keepOpen, false);
}

bool ZAtomicFileWriter::Finish(ZFile* keepOpen, bool flush) {
    if (!m_file.IsOpen()) return false;
    // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with missing content.
    if (m_failed || (flush && !m_file.Flush())) {
        Abandon();
        return false;
    }
    const char* path = m_path.CStr();
    // The side-file route needs an existing target to move aside; without one, a failed rename is
    // final.
    bool replaced =
        ZSysRename(m_temporary.CStr(), path) ||
        (m_keepSideFile && ZFileSystem::Exists(path) && ReplaceKeepingSide(path, m_temporary));
    if (!replaced) {
        Abandon();
        return false;
    }
    if (flush) FlushFolderOf(path);
    if (keepOpen)
        keepOpen->Reset(m_file.Release());
    else
        m_file.Close();
    LetGo();
    m_temporary.Reset();
    return true;
}

void ZAtomicFileWriter::Abandon() {
    if (!m_file.IsOpen()) return;
    m_file.Close();
    // The file goes before the name is let go, so a clean-up that asks IsHeld never finds it
    // unheld.
    ZSysUnlink(m_temporary.CStr());
    LetGo();
    m_temporary.Reset();
}

bool ZAtomicFileWriter::IsTemporaryName(const char* name) {
    if (!name) return false;
    size_t length = strlen(name);
    size_t tail = kTemporaryMarkLength + kTemporaryDigits;
    // The marker and digits take 37 characters, and at least one must precede them: "a.tmp-" with
    // 32 digits has 38 and passes this test.
    if (length <= tail || strchr(name, '/')) return false;
    const char* mark = name + length - tail;
    if (memcmp(mark, kTemporaryMark, kTemporaryMarkLength) != 0) return false;
    for (const char* p = mark + kTemporaryMarkLength; *p; p++)
        if (!IsLowerHex(*p)) return false;
    return true;
}

bool ZAtomicFileWriter::IsHeld(const char* name) {
    if (!name || !*name) return false;
    HeldList& list = Held();
    ZMutexLock guard(&list.mutex);
    for (const ZAtomicFileWriter* w = list.head; w; w = w->m_nextHeld)
        if (strcmp(FileNamePart(w->m_temporary.CStr()), name) == 0) return true;
    return false;
}

void ZAtomicFileWriter::Hold() {
    HeldList& list = Held();
    ZMutexLock guard(&list.mutex);
    m_prevHeld = nullptr;
    m_nextHeld = list.head;
    if (list.head) list.head->m_prevHeld = this;
    list.head = this;
    m_held = true;
}

void ZAtomicFileWriter::LetGo() {
    // Without this flag, a writer that is not listed would have null links, look like the only
    // entry and empty the list.
    if (!m_held) return;
    HeldList& list = Held();
    ZMutexLock guard(&list.mutex);
    if (m_prevHeld)
        m_prevHeld->m_nextHeld = m_nextHeld;
    else
        list.head = m_nextHeld;
    if (m_nextHeld) m_nextHeld->m_prevHeld = m_prevHeld;
    m_prevHeld = m_nextHeld = nullptr;
    m_held = false;
}
