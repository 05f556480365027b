#include "EMReplyReaders.h"
#include "EMWords.h"
#include "ZAscii.h"

#include <cstring>

namespace {

// A decimal number of at most 10 digits in 1 .. max; 0 for anything else.
uint64_t Number(const char* text, int32_t length, uint64_t max) {
    if (length < 1 || length > 10) return 0;
    uint64_t value = 0;
    for (int32_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    return value <= max ? value : 0;
}

bool ValidUidl(const char* text, int32_t length) {
    if (length < 1 || length > EMProtocol::kEMMaxUidlLength) return false;
    for (int32_t i = 0; i < length; i++)
        if (uint8_t(text[i]) < 0x21 || uint8_t(text[i]) > 0x7E) return false;
    return true;
}

bool EnsureInit(ZArray* array, uint32_t elementSize) {
    return array->data || array->Init(elementSize, 16);
}

} // namespace

bool EMProtocol::ParseUidlListing(const ZBytes& body, ZArray* entries) {
    if (!entries || !EnsureInit(entries, sizeof(EMUidlEntry))) return false;
    bool grown = true;
    EMEachLine(reinterpret_cast<const char*>(body.Data()), body.Size(),
               [&](const char* line, int32_t length) {
                   const char* words[3] = {};
                   int32_t lengths[3] = {};
                   int32_t n = 0;
                   EMEachWord(line, length, [&](const char* w, int32_t wl) {
                       if (n < 3) words[n] = w, lengths[n] = wl;
                       return ++n > 2;
                   });
                   if (n != 2 || !ValidUidl(words[1], lengths[1])) return false;
                   EMUidlEntry entry = {};
                   entry.number = int32_t(Number(words[0], lengths[0], 0x7FFFFFFF));
                   if (entry.number == 0) return false;
                   memcpy(entry.uidl, words[1], size_t(lengths[1]));
                   grown = entries->Push(&entry);
                   return !grown;
               });
    return grown;
}

bool EMProtocol::ParseSearchUids(const ZString* lines, int32_t count, ZArray* uids) {
    if (!uids || !EnsureInit(uids, sizeof(uint32_t))) return false;
    for (int32_t i = 0; lines && i < count; i++) {
        const char* text = lines[i].CStr();
        int32_t length = lines[i].Length();
        if (length < 6 || !ZAscii::EqualNoCase(text, "SEARCH", 6)) continue;
        if (length > 6 && text[6] != ' ') continue;
        bool grown = true;
        EMEachWord(text + 6, length - 6, [&](const char* w, int32_t wl) {
            uint32_t uid = uint32_t(Number(w, wl, 0xFFFFFFFFu));
            if (uid) grown = uids->Push(&uid);
            return !grown;
        });
        if (!grown) return false;
    }
    return true;
}
