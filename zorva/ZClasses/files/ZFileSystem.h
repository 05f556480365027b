// One-call file operations. Null or empty paths give false or an empty result.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

namespace ZFileSystem {

enum ReadStatus { kReadOk, kReadMissing, kReadEmpty, kReadTooLarge, kReadFailed };

bool Exists(const char* path);
bool IsDir(const char* path);
// Created (0700), or already a folder; the parent must exist.
bool MakeDir(const char* path);
// MakeDir for each missing folder of the path, parents first; true when the
// whole path is a folder afterwards.
bool MakeDirs(const char* path);
bool RemoveDir(const char* path);
bool RemoveFile(const char* path);
// prefix (".tmp-" when null) + 32 lower-case hex digits of 16 random bytes;
// empty when no random bytes can be had.
void RandomSuffix(ZString& out, const char* prefix);

// Replaces the file through a new temporary file beside it: written,
// flushed to disk, renamed over the target, folder flushed. A crash leaves
// the old file or the new one, and no temporary file is left behind. The
// temporary is created 0600, or with the mode of the file it replaces.
// With keepSideFile the old target is moved aside first and put back on
// failure (for file systems that cannot replace in one step).
bool WriteAtomic(const char* path, const void* data, uint32_t length, bool keepSideFile);
bool WriteAtomicData(const ZString& path, const void* data, uint32_t length);
bool WriteAtomicString(const ZString& path, const ZString& text);

// The file's bytes, all of them, when its size is 1..maxSize and it reads
// completely; empty otherwise, telling why.
ReadStatus ReadBytesStatus(ZBytes& out, const ZString& path, uint64_t maxSize);
// The file's text, cut at its first NUL, when its size is 1..maxSize and it
// reads completely; empty otherwise.
void ReadText(ZString& out, const ZString& path, uint64_t maxSize);
// The same, telling why the text is empty.
ReadStatus ReadTextStatus(ZString& out, const ZString& path, uint64_t maxSize);

} // namespace ZFileSystem
