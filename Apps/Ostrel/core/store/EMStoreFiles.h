// The store's files: its plain writes, the secret-file paths, the message
// index, the message files and the names of saved attachments.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMStore {

// Writes a file of the store (settings, index, raw message files,
// attachment files) atomically: afterwards the path holds all `length`
// bytes, or what it held before. New files are private to the user (0600).
// False for an empty path, null data or length 0, or a failed write.
bool WriteFilePlain(const char* path, const void* data, int32_t length);
// New files of one folder written together (a sync's messages), each in
// place atomically when Write returns, made durable together by Flush (or
// the destructor) with one sync of the file system instead of two flushes
// per file, each of which waits for a journal commit of its own (per-file
// flushes when that sync is refused). Flush before anything that names
// them is saved.
class EMFileBatch {
public:
    EMFileBatch() = default;
    ~EMFileBatch() { Flush(); }
    EMFileBatch(const EMFileBatch&) = delete;
    EMFileBatch& operator=(const EMFileBatch&) = delete;

    // As WriteFilePlain, without the flushes.
    bool Write(const char* path, const void* data, int32_t length);
    void Flush();

private:
    static constexpr int32_t kMaxOpen = 128;
    int32_t m_open[kMaxOpen] = {};
    int32_t m_count = 0;
    ZString m_folder;
};

// The id's bytes A-Z, a-z, 0-9, "_" and "-", at most 96 of them, or
// `fallback` when none is left; used wherever an id names a file.
void SafeIdForFile(ZString& out, const char* id, const char* fallback);
// True when SafeIdForFile gives the id back unchanged (1 to 96 such bytes).
bool IsFileSafeId(const char* id, int32_t length);
// eml/<safe id or "msg">.eml: the file of a message.
void MessageFilePath(ZString& out, const char* id);
// secrets/<safe id or "default">.sec and .proxy.sec.
void SecretPath(ZString& out, const char* id);
void ProxySecretPath(ZString& out, const char* id);

// Rewrites "mail_index.jsonl" from the message table (demo messages left
// out), unless it already holds exactly that text. Only Save calls it.
bool SaveMessageIndex(ZString* error);
// Cuts each text the message's index line holds to what the index keeps
// (kEMMaxIndexListBytes for the To and Cc lists, kEMMaxIndexTextBytes for
// the rest), before a message from outside is stored; its file keeps the
// whole header.
void CutIndexTexts(EMMessage& message);
// Fills the message table from the index; false only when there is no
// index file (the older settings keys are read instead).
bool LoadMessageIndex();

// Writes eml/<safe id>.eml from the record. Nothing (false) for an empty
// id or eml folder, for a demo message (never read back, it lives in
// memory only), for a record whose body was never loaded or is
// unavailable (writing it would replace the real message with an empty
// one), and for a record with cut headers whose file exists (the file holds
// more than the record).
bool WriteMessageEml(const EMMessage& message);
// The bytes of the message's file as they stand; empty when unreadable.
ZBytes ReadMessageFile(const EMMessage& message);
// Deletes the message's file (nothing without an eml folder or an id); a
// file that is already gone is fine, one that stays is logged.
void RemoveMessageFile(const EMMessage& message);
// Loads bodies, headers, attachments and the invitation of the message at
// the index from its file, once; a missing or unreadable file marks the
// record bodyUnavailable and is not tried again. False for a bad index.
bool EnsureBodyLoaded(int32_t index);
// The first message with exactly this id, body loaded, copied when out is
// given. False for null or "" or no match.
bool FindMessage(const char* id, EMMessage* out);

// A name that is safe to create inside a folder: the last path component,
// no control bytes, no "/", "\", ":", "*", "?", quotes, "<", ">", "|", no
// direction controls (ZUtf::IsBidiControl: each becomes "_", so the shown
// extension is the real one), no "..", no leading dot, no trailing dot or
// blank, at most 180 bytes cut on a UTF-8 boundary, reserved device names
// prefixed with "_"; "attachment.bin" when nothing is left.
void SafeAttachmentFileName(ZString& out, const char* proposed);

} // namespace EMStore
