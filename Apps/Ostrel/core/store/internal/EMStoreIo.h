// The store's file steps below Save and Init: names, the unchanged-content
// test, setting damaged files aside, and the record loaders.
#pragma once

#include <cstdint>

#include "EMTextSink.h"
#include "ZFile.h"
#include "ZLog.h"
#include "ZSettingsFile.h"
#include "ZString.h"

inline constexpr char kEMSettingsFileName[] = "ostrel_settings.json";
inline constexpr char kEMIndexFileName[] = "mail_index.jsonl";
// The root's folder of message files no index line named.
inline constexpr char kEMRecoveredFolder[] = "recovered";
// The index is read in pieces of this many bytes (longer lines grow it).
inline constexpr int32_t kEMIndexReadPiece = 128 << 10;

// True when the file at path holds exactly these bytes (an empty file for
// length 0).
bool EMFileHolds(const char* path, const char* data, int32_t length);
// Writes the bytes atomically unless the file already holds them.
bool EMWriteIfChanged(const ZString& path, const char* data, int32_t length);
// Moves an existing file (or whatever stands there) aside to
// "<path>.broken-<unix time>" (with "-2", "-3" ... when taken), logs it and
// adds a line to the open report; `notice` tells the user what it means
// (where the file went is added). False when it could not be moved: the
// caller must then never write that file.
bool EMSetAside(const ZString& path, const char* reason, const ZString& notice);
// "<what>: the file would be larger than the <limit> the store reads back
// at start; not saved, the last saved file stays".
void EMOverLimitError(ZString& out, const char* what, uint64_t limit);
// Adds one line to the open report (GetOpenReport) and logs it; `notice`
// says the same to the user in plain words (GetOpenNotices).
void EMReportAtOpen(const ZString& line, const ZString& notice, ZLog::Level level = ZLog::kWarning);

enum EMIndexLoad : int32_t {
    kEMIndexLoaded,
    kEMIndexMissing, // no file: the older settings keys hold the messages
    kEMIndexDamaged, // exists but did not load whole; the table holds what could be read
};
// isCurrent: the file is exactly what SaveMessageIndex writes for the
// loaded table (every line kept, each written the way the store writes it).
// When a line lacks whether its message's read receipt went out (written by
// an earlier build), EMRecoverSentReceipts runs once the table is read.
EMIndexLoad EMLoadIndexFile(ZString* reason, bool* isCurrent);
// The same over the file's bytes, appending to the message table.
EMIndexLoad EMLoadIndexText(const char* text, uint64_t size, ZString* reason, bool* isCurrent);
// The same over `size` bytes of an open file read from its position,
// pieceBytes at a time (kEMIndexReadPiece; less to try the pieces' ends).
// The saved index takes over a current file and its lines.
EMIndexLoad EMLoadIndexPieces(ZFile& file, uint64_t size, int32_t pieceBytes, ZString* reason,
                              bool* isCurrent);
// The index text of the message table into the sink; false when memory failed.
bool EMBuildIndexText(EMTextSink& sink);

// Every record kind into the settings table (not written to disk).
bool EMSaveSettingsRecords(ZString* error);
// Save; indexIsCurrent skips building the index text when the file is
// known to hold the table (right after a clean load at start-up).
bool EMSaveStore(bool indexIsCurrent, ZString* error);

struct EMLoadReport {
    bool settingsOverLimit = false; // a kind had more records than its table holds
    ZString settingsReason;
    EMIndexLoad index = kEMIndexLoaded;
    ZString indexReason;
    bool indexIsCurrent = false;
};
// The id counter raised past the number of every loaded "msg-<n>" id: the
// index is written before the settings file that holds the counter, so a
// crash between the two leaves the counter behind the index, and a new
// message would take the id of one already stored.
void EMRaiseSeqPastMessageIds();
// Every record kind after a reset: accounts, messages (the index, or the
// older settings keys without one), folders, tags, signatures, contacts,
// events, rules.
void EMLoadRecords(EMLoadReport* report);
// Messages kept as "msg.<n>." settings keys by older versions; false when
// they did not all fit.
bool EMLoadLegacyMessages();
