/*
 * Turns a POP3 UIDL listing and the untagged SEARCH and ESEARCH lines of IMAP into arrays. Each
 * reader splits its input with EMEachWord, takes numbers through Number, where 0 means invalid,
 * and appends to the caller's array, initialised here if it has no data yet. Odd words and lines
 * are passed over in UIDL and SEARCH replies, while a bad set in an ESEARCH line ends the read
 * with false.
 */
#include "EMReplyReaders.h"
#include "EMWords.h"
#include "ZAscii.h"

#include <cstring>

namespace {

// A decimal number of at most 10 digits in 1 .. max; 0 for anything else.
uint64_t Number(const char* text, int32_t length, uint64_t max) {
    // Ten digits are enough for 4294967295, the largest UID, and cannot overflow 64 bits, so max
    // needs testing only once, after the loop.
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

// An array that already has data is kept and appended to, so its elements must already have this
// size.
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
                   // A third word stops the walk with n at 3, so "1 abc x" is skipped just as a
                   // lone "." is. Returning false here moves on to the next line.
                   if (n != 2 || !ValidUidl(words[1], lengths[1])) return false;
                   EMUidlEntry entry = {};
                   entry.number = int32_t(Number(words[0], lengths[0], 0x7FFFFFFF));
                   if (entry.number == 0) return false;
                   // The entry starts zeroed and ValidUidl allows at most 70 bytes, so the last of
                   // the 71 stays 0 and ends the string.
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
            // Words that are not plain numbers give 0: in "SEARCH 4 9 (MODSEQ 917)" only 4 and 9
            // are pushed.
            uint32_t uid = uint32_t(Number(w, wl, 0xFFFFFFFFu));
            if (uid) grown = uids->Push(&uid);
            return !grown;
        });
        if (!grown) return false;
    }
    return true;
}

namespace {

// One sequence set of UIDs, each range expanded; false on a bad number or
// range, or once more than *room UIDs would be pushed.
bool PushSet(const char* text, int32_t length, uint32_t* room, ZArray* uids) {
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && text[end] != ',')
            end++;
        int32_t colon = at;
        while (colon < end && text[colon] != ':')
            colon++;
        uint64_t first = Number(text + at, colon - at, 0xFFFFFFFFu);
        uint64_t last =
            colon < end ? Number(text + colon + 1, end - colon - 1, 0xFFFFFFFFu) : first;
        // Also refuses "*" and an empty item between two commas, since Number gives 0 for both.
        if (!first || !last) return false;
        // The ends of a range may come in either order: "7:5" pushes 5, 6 and 7.
        if (first > last) {
            uint64_t swap = first;
            first = last;
            last = swap;
        }
        // Tested before the range is expanded. With room for 401, "1:400,402" takes 400 and then
        // the last 1.
        if (last - first + 1 > *room) return false;
        *room -= uint32_t(last - first + 1);
        // The counter is 64 bits wide because a 32-bit one would wrap after 4294967295 and never
        // pass last.
        for (uint64_t uid = first; uid <= last; uid++) {
            uint32_t value = uint32_t(uid);
            if (!uids->Push(&value)) return false;
        }
        at = end + 1;
    }
    return true;
}

} // namespace

bool EMProtocol::ParseEsearchUids(const ZString* lines, int32_t count, uint32_t limit,
                                  ZArray* uids) {
    if (!uids || !EnsureInit(uids, sizeof(uint32_t))) return false;
    // One allowance covers all the lines together, and a UID named twice uses it twice. After a
    // false return, UIDs pushed earlier are still in uids.
    uint32_t room = limit;
    for (int32_t i = 0; lines && i < count; i++) {
        const char* text = lines[i].CStr();
        int32_t length = lines[i].Length();
        if (length < 7 || !ZAscii::EqualNoCase(text, "ESEARCH", 7)) continue;
        if (length > 7 && text[7] != ' ') continue;
        // Return items come as name and value: the value after ALL is the set.
        bool all = false, ok = true;
        // In "ESEARCH (TAG "a1") UID ALL 1:3" the word ALL sets the flag, and the next word is
        // read as the set and ends the walk.
        EMEachWord(text + 7, length - 7, [&](const char* w, int32_t wl) {
            if (all) {
                ok = PushSet(w, wl, &room, uids);
                return true;
            }
            all = wl == 3 && ZAscii::EqualNoCase(w, "ALL", 3);
            return false;
        });
        if (!ok) return false;
    }
    return true;
}
