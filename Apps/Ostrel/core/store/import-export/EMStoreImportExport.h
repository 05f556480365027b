// Messages leaving and entering the store as files: export as an RFC 5322
// .eml file, import of an .eml file into a folder, and the attachments of
// a message written out one or all. Paths chosen in the user's dialogs are
// used as given; names the store makes up stay inside its own folders.
// Every failure has an error text: "Message not found", "Message store
// full", "Attachment ID not found", "Failed to write attachment file",
// "No downloadable attachments found", the reader's and writer's own texts,
// and a few more named below.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMStore {

// Writes the message as an .eml file to `destination`: a copy of the
// message's own file eml/<safe id>.eml (the message as it arrived, every
// attachment included), or, when that is missing, a file built from its
// record (headers, bodies, attachments, invitation). Without a destination
// (null, "", or the message's own file), the own file is left as it is and
// only written when it is missing. Never written from a record whose body
// could not be read: "Message body unavailable".
bool ExportMessageToEml(const char* id, const char* destination, ZString* error);

// Reads the .eml file into a new message "msg-<n>" of the account (null or
// "": the first account that is not a demo one, else the first) in the
// folder (null or "": "INBOX"): its thread "thr-<id>" unless the file names
// one, the spam score with the sender's contact flags, the rules; then its
// message file, the record, the folder counts and the save. A copy of the
// stored record goes to *out (optional).
// Refused with nothing stored: a file the reader refuses, an account or
// folder id that names none ("Account not found", "Folder not found"; the
// "STARRED" and "TODO" views hold no mail), no account at all ("No account
// to import into"), 50000 messages, a message file or save that fails
// (which takes the new file and record back out).
// The message file holds the imported bytes as they came (the record lists
// at most 16 attachments; the file keeps every one).
bool ImportEmlToFolder(const char* path, const char* accountId, const char* folderId,
                       EMMessage* out, ZString* error);
// The store's half of ImportEmlToFolder, for a file read (EMMime::ReadEmlBytes)
// and parsed (EMMime::ParseEml into `parsed`) off the UI thread: the same
// refusals, and `parsed` becomes the stored record.
bool ImportParsedEml(EMMessage& parsed, const ZBytes& file, const char* accountId,
                     const char* folderId, EMMessage* out, ZString* error);

// Writes the content of the message's attachment with the id (or of its
// first attachment, inline or not, for "*") to `destination`, or, for null
// or "", into the attachments folder under its safe file name. *outPath
// (optional) receives the path written. An attachment without content
// cannot be written.
bool SaveAttachmentToFile(const char* messageId, const char* attachmentId, const char* destination,
                          ZString* outPath, ZString* error);

// Writes every attachment of the message that is not inline into `folder`
// (null or "": the attachments folder; made when missing, its parent must
// exist) under its safe file name; attachments with the same name overwrite
// one another. *outCount (optional) receives the files written; none is a
// failure.
bool SaveAllAttachments(const char* messageId, const char* folder, int32_t* outCount,
                        ZString* error);

} // namespace EMStore
