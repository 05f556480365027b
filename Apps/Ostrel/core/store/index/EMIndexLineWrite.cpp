/*
 * Turns a message into one JSON line of the index, and cuts a message's texts to the index limits.
 * The line's largest possible size is worked out and reserved in the sink first; the members of
 * kEMIndexMembers are then written in table order through a raw pointer with no further checks, so
 * the bound must cover whatever PutValue can write. Cutting is a separate step that
 * EMAppendIndexLine does not take itself.
 */
#include "EMIndexLine.h"
#include "EMIndexMembers.h"
#include "EMStoreFiles.h"
#include "EMStoreLimits.h"
#include "EMTextCut.h"
#include "ZJson.h"
#include "ZNumberFormat.h"

#include <cstring>

namespace {

// Room for a member's name with its quotes, colon and separator, and for
// any number or boolean.
constexpr int64_t kMemberRoom = 32 + 24;

// The most bytes the message's line can take: every text byte may become a
// six-byte escape.
int64_t LineBound(const EMMessage& message) {
    int64_t bound = kEMIndexMemberCount * kMemberRoom + 8;
    // A 100-byte text adds 610 here, on top of the 56 bytes of room each member has.
    for (const EMIndexMember& m : kEMIndexMembers)
        if (m.kind == kEMIndexText) bound += int64_t((message.*m.text).Length()) * 6 + 10;
    return bound;
}

char* PutValue(char* w, const EMIndexMember& m, const EMMessage& message) {
    switch (m.kind) {
    case kEMIndexText: {
        const ZString& text = message.*m.text;
        *w++ = '"';
        w = ZJsonEscapeInto(w, text.CStr(), text.Length());
        *w++ = '"';
        return w;
    }
    case kEMIndexUInt32:
        return ZFormatUInt64Into(w, message.*m.u32);
    case kEMIndexInt32:
        return ZFormatInt64Into(w, message.*m.i32);
    case kEMIndexInt64:
        return ZFormatInt64Into(w, message.*m.i64);
    case kEMIndexUInt64:
        return ZFormatUInt64Into(w, message.*m.u64);
    case kEMIndexBool:
        // Five bytes are copied either way: for "true" the fifth is the terminator, which the next
        // separator overwrites.
        memcpy(w, message.*m.flag ? "true" : "false", 5);
        return w + (message.*m.flag ? 4 : 5);
    }
    return w;
}

} // namespace

bool EMAppendIndexLine(EMTextSink& sink, const EMMessage& message) {
    int64_t bound = LineBound(message);
    // Refused before anything is written, so no partial line is ever committed.
    if (bound > 0x7FFFFFF0 || !sink.Ensure(int32_t(bound))) return false;
    char* start = sink.Raw() + sink.Length();
    char* w = start;
    for (int32_t i = 0; i < kEMIndexMemberCount; i++) {
        const EMIndexMember& m = kEMIndexMembers[i];
        *w++ = i == 0 ? '{' : ',';
        *w++ = '"';
        memcpy(w, m.name, size_t(m.nameLength));
        w += m.nameLength;
        *w++ = '"';
        *w++ = ':';
        w = PutValue(w, m, message);
    }
    *w++ = '}';
    *w++ = '\n';
    sink.Commit(int32_t(w - start));
    return true;
}

namespace EMStore {

void CutIndexTexts(EMMessage& message) {
    for (const EMIndexMember& m : kEMIndexMembers) {
        if (m.kind != kEMIndexText) continue;
        ZString& text = message.*m.text;
        // The two recipient lists have a limit of their own, told apart by their member pointers.
        bool list = m.text == &EMMessage::toList || m.text == &EMMessage::ccList;
        int32_t most = list ? kEMMaxIndexListBytes : kEMMaxIndexTextBytes;
        if (text.Length() > most) EMUtf8Prefix(text, text, most);
    }
}

} // namespace EMStore
