// Replaces a file through a new temporary beside it, written in pieces:
// bytes from memory and ranges of other open files (such as the file being
// replaced) go out one after another, so a large text never has to be
// joined in memory. Commit flushes the temporary to disk, renames it over
// the target and flushes the folder: a crash leaves the old file or the new
// one. A write that fails, or a writer dropped before Commit, removes the
// temporary and leaves the target as it was. One thread at a time.
//
// The temporary is named "<target>.tmp-" and 32 lower-case hex digits. A
// process killed while writing leaves it behind; whoever owns the folder
// may remove such names at start-up, except those a writer of this process
// still holds (IsHeld).
#pragma once

#include "ZFile.h"
#include "ZString.h"

#include <cstdint>

class ZAtomicFileWriter {
public:
    ZAtomicFileWriter() = default;
    ~ZAtomicFileWriter() { Abandon(); }
    ZAtomicFileWriter(const ZAtomicFileWriter&) = delete;
    ZAtomicFileWriter& operator=(const ZAtomicFileWriter&) = delete;

    // Creates the temporary: 0600, or the mode of the file it replaces.
    // With keepSideFile the old target is moved aside at Commit and put
    // back on failure (for file systems that cannot replace in one step).
    bool Begin(const char* path, bool keepSideFile);
    // Appends bytes; after a failure every later step fails.
    bool Write(const void* data, uint64_t length);
    // Appends `length` bytes found at `offset` of an open, readable file.
    bool CopyFrom(const ZFile& source, uint64_t offset, uint64_t length);
    // Puts the new file in place. keepOpen (optional) then holds the new
    // file, open for reading, so later writes can copy from exactly it.
    bool Commit(ZFile* keepOpen);
    // The same without flushing the file or its folder: for many new files
    // written at once and made durable together later by the caller (one
    // ZSysSyncFileSystem, or a flush of each kept file and of the folder).
    // Until then a crash may leave the file empty.
    bool CommitUnflushed(ZFile* keepOpen);
    // Removes the temporary; the target is untouched.
    void Abandon();
    bool IsWriting() const { return m_file.IsOpen(); }

    // True for a file name of the temporaries' form (no folder part).
    static bool IsTemporaryName(const char* name);
    // True while a writer of this process holds a temporary of that file
    // name, from just before it is created until it is renamed or removed.
    // Folders are not compared: the random part makes the names unique.
    static bool IsHeld(const char* name);

private:
    bool Fail();
    // Joins or leaves the process-wide list IsHeld reads.
    void Hold();
    void LetGo();
    bool Finish(ZFile* keepOpen, bool flush);
    ZFile m_file;
    ZString m_path;
    ZString m_temporary;
    bool m_keepSideFile = false;
    bool m_failed = false;
    bool m_held = false;
    ZAtomicFileWriter* m_prevHeld = nullptr;
    ZAtomicFileWriter* m_nextHeld = nullptr;
};
