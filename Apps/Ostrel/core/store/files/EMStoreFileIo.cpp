// The store's writes, the unchanged-content test and setting damaged files
// aside.
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "ZAtomicFileWriter.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZLog.h"
#include "ZPath.h"
#include "ZSysFile.h"
#include "ZTime.h"

#include <cstring>

namespace EMStore {

// True means the file is in place under its name, not that it has reached the disk: that takes a
// Flush, so a batch has to end with one.
bool EMFileBatch::Write(const char* path, const void* data, int32_t length) {
    if (!path || !*path || !data || length <= 0) return false;
    // A full batch is flushed first, which empties m_open and keeps the index below inside the
    // array.
    if (m_count == kMaxOpen) Flush();
    ZAtomicFileWriter writer;
    ZFile kept;
    if (!writer.Begin(path, false) || !writer.Write(data, uint64_t(length)) ||
        !writer.CommitUnflushed(&kept))
        return false;
    // Only the first file's folder is remembered, and Flush does not clear it. A batch is
    // therefore meant for files of a single folder, the one whose directory entry gets synced.
    if (m_folder.IsEmpty()) ZPath::DirName(m_folder, ZString::FromCString(path));
    // Release hands the open file over to the batch; Flush is what closes it.
    m_open[m_count++] = kept.Release();
    return true;
}

void EMFileBatch::Flush() {
    // One wait for the file system: each file's own flush would wait for a
    // journal commit of its own.
    bool synced = m_count > 0 && ZSysSyncFileSystem(m_open[0]);
    // When the single file system sync did not work, each file is synced on its own before it is
    // closed.
    for (int32_t i = 0; i < m_count; i++) {
        if (!synced) ZSysFsync(m_open[i]);
        ZSysClose(m_open[i]);
    }
    // Syncing the files does not cover their new names, so the fallback syncs the folder too.
    if (m_count > 0 && !synced && !m_folder.IsEmpty()) ZSysFsyncDir(m_folder.CStr());
    m_count = 0;
}

// Empty content is refused, so an attachment that decodes to zero bytes counts as not written.
bool WriteFilePlain(const char* path, const void* data, int32_t length) {
    if (!path || !*path || !data || length <= 0) return false;
    return ZFileSystem::WriteAtomic(path, data, uint32_t(length), false);
}

} // namespace EMStore

// Read through a small buffer: a fresh mapping would fault in every page.
bool EMFileHolds(const char* path, const char* data, int32_t length) {
    // The size test settles most differences without opening the file. A negative length turns
    // into a huge unsigned number and never matches.
    ZFileStat st;
    if (!ZSysStat(path, &st) || !st.isFile || st.size != uint64_t(length)) return false;
    if (length == 0) return true;
    ZFile file;
    if (!file.OpenRead(path)) return false;
    char chunk[16 << 10];
    for (int32_t at = 0; at < length;) {
        // For 40000 bytes the reads are 16384, 16384 and 7232.
        int32_t want = length - at < int32_t(sizeof chunk) ? length - at : int32_t(sizeof chunk);
        // A short read counts as different content, so in doubt EMWriteIfChanged writes the file
        // again.
        if (file.ReadInto(chunk, want) != want || memcmp(chunk, data + at, size_t(want)) != 0)
            return false;
        at += want;
    }
    char more;
    return file.ReadInto(&more, 1) == 0; // not grown since the size was read
}

bool EMWriteIfChanged(const ZString& path, const char* data, int32_t length) {
    if (EMFileHolds(path.CStr(), data, length)) return true;
    return ZFileSystem::WriteAtomic(path.CStr(), data, uint32_t(length), false);
}

// False means the damaged file is still at its path; the caller then has to keep from saving
// there, as the notice promises. The reason goes into the log line, the notice to the user.
bool EMSetAside(const ZString& path, const char* reason, const ZString& notice) {
    int64_t now = ZTime::NowUnix();
    ZString aside;
    ZString::Format(aside, "%s.broken-%lld", path.CStr(), static_cast<long long>(now));
    // A second copy within the same second gets "-2", then "-3", up to "-999". If that is taken as
    // well, the test below refuses the move.
    for (int32_t n = 2; ZFileSystem::Exists(aside.CStr()) && n < 1000; n++)
        ZString::Format(aside, "%s.broken-%lld-%d", path.CStr(), static_cast<long long>(now), n);
    ZString name, asideName, line, told;
    ZPath::BaseName(name, path);
    ZPath::BaseName(asideName, aside);
    // Never over an earlier damaged copy.
    bool moved = !ZFileSystem::Exists(aside.CStr()) && ZFile::Rename(path.CStr(), aside.CStr());
    if (moved) {
        ZString::Format(line, "%s: %s; moved aside to %s", name.CStr(), reason, asideName.CStr());
        ZString::Format(told, "%s; the file was kept aside, unchanged, as %s.", notice.CStr(),
                        aside.CStr());
    } else {
        ZString::Format(line, "%s: %s; could not be moved aside, so it is not saved over",
                        name.CStr(), reason);
        ZString::Format(told,
                        "%s; the file could not be moved aside, so it stays at %s and nothing is "
                        "saved over it.",
                        notice.CStr(), path.CStr());
    }
    EMReportAtOpen(line, told, moved ? ZLog::kWarning : ZLog::kError);
    return moved;
}

void EMOverLimitError(ZString& out, const char* what, uint64_t limit) {
    // Whole mebibytes are shown as such, anything else in bytes: 67108864 reads "64 MiB", 1500000
    // reads "1500000 bytes".
    bool mebibytes = limit % (1 << 20) == 0;
    ZString::Format(out,
                    "%s: the file would be larger than the %llu %s the store reads back at "
                    "start; not saved, the last saved file stays",
                    what, static_cast<unsigned long long>(mebibytes ? limit >> 20 : limit),
                    mebibytes ? "MiB" : "bytes");
}

namespace {

// The break goes before a line, not after it, so the text never ends in an empty line.
void AppendLine(ZString& lines, const ZString& line) {
    if (!lines.IsEmpty()) lines.AppendChar('\n');
    lines.Append(line);
}

} // namespace

// Both texts grow with each call, so several problems found during one open are all kept. The data
// root appears in the log only.
void EMReportAtOpen(const ZString& line, const ZString& notice, ZLog::Level level) {
    EMStoreBlock& s = EMStoreState();
    ZLOG(level, "EMStore", "%s: %s", s.dataRoot.CStr(), line.CStr());
    AppendLine(s.openReport, line);
    AppendLine(s.openNotices, notice);
}
