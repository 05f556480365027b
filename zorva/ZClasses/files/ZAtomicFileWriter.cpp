#include "ZAtomicFileWriter.h"

#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSysFile.h"
#include "ZSysFileInfo.h"

namespace {

constexpr uint64_t kChunk = 1u << 20;
constexpr int kNameAttempts = 4;
constexpr int kSideNames = 9;

// Read-write, so that the committed file can be read back through it.
bool CreateTemporary(ZFile& f, const char* path, uint32_t mode, ZString& tmpName) {
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        ZString suffix;
        ZFileSystem::RandomSuffix(suffix, ".tmp-");
        if (suffix.IsEmpty()) return false;
        tmpName = ZString::FromCString(path);
        tmpName.Append(suffix);
        int32_t fd = ZSysOpenMode(tmpName.CStr(),
                                  kZSysOpenReadWrite | kZSysOpenCreate | kZSysOpenExclusive, mode);
        if (fd != -1) {
            f.Reset(fd);
            return true;
        }
    }
    return false;
}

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
    bool moved = ZSysRename(path, side.CStr());
    if (ZSysRename(tmp.CStr(), path)) {
        if (moved) ZSysUnlink(side.CStr());
        return true;
    }
    if (moved) ZSysRename(side.CStr(), path);
    return false;
}

} // namespace

bool ZAtomicFileWriter::Begin(const char* path, bool keepSideFile) {
    Abandon();
    if (!path || !*path) return false;
    int32_t mode = ZSysFileMode(path);
    if (!CreateTemporary(m_file, path, mode >= 0 ? uint32_t(mode) : 0600u, m_temporary))
        return false;
    m_path = ZString::FromCString(path);
    m_keepSideFile = keepSideFile;
    m_failed = false;
    return true;
}

bool ZAtomicFileWriter::Fail() {
    m_failed = true;
    return false;
}

bool ZAtomicFileWriter::Write(const void* data, uint64_t length) {
    if (!m_file.IsOpen() || m_failed || (length && !data)) return Fail();
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t off = 0; off < length;) {
        uint64_t n = length - off < kChunk ? length - off : kChunk;
        if (!m_file.WriteData(bytes + off, int32_t(n))) return Fail();
        off += n;
    }
    return true;
}

bool ZAtomicFileWriter::CopyFrom(const ZFile& source, uint64_t offset, uint64_t length) {
    if (!m_file.IsOpen() || m_failed) return Fail();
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
    if (m_failed || (flush && !m_file.Flush())) {
        Abandon();
        return false;
    }
    const char* path = m_path.CStr();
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
    m_temporary.Reset();
    return true;
}

void ZAtomicFileWriter::Abandon() {
    if (!m_file.IsOpen()) return;
    m_file.Close();
    ZSysUnlink(m_temporary.CStr());
    m_temporary.Reset();
}
