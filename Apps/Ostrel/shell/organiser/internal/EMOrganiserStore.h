// The organiser's one store call per command, with the refusal answered:
// each returns false after rejecting the request "ESTORE".
#pragma once

#include "EMAnswer.h"
#include "ZJson.h"

// Deletes the record named by the "id" argument.
inline bool EMDeleteById(const char* args, bool (*remove)(const char* id), ZWebReply* reply,
                         const char* refusal = kEMDeleteRefused) {
    ZString id;
    ZJsonGetString(id, args, "id");
    if (remove(id.CStr())) return true;
    EMRejectStore(reply, ZString(), refusal);
    return false;
}

// Saves the record; *outId (optional) receives its id.
template <class Record>
bool EMSaveRecord(bool (*save)(const Record&, ZString*, ZString*), const Record& record,
                  ZString* outId, ZWebReply* reply) {
    ZString error;
    if (save(record, outId, &error)) return true;
    EMRejectStore(reply, error, kEMSaveRefused);
    return false;
}
