/*
 * Writes a message as one JSON object on a line of its own, in the order of kEMIndexMembers, which
 * the reader tries first. PutName opens the object or adds the comma, PutValue picks the writer
 * for the member's kind, and EMAppendIndexLine closes the line. A sink that cannot take more stops
 * the work with false.
 */
#include "EMIndexLine.h"
#include "EMIndexMembers.h"
#include "ZDigits.h"
#include "ZJson.h"

#include <cstring>

namespace {

// Room for a member's name, its quotes, colon and comma.
constexpr int32_t kNameRoom = 40;

bool PutName(EMTextSink& sink, const EMIndexMember& m, bool first) {
    if (!sink.Ensure(kNameRoom)) return false;
    sink.Put(first ? '{' : ',');
    sink.Put('"');
    sink.PutData(m.name, m.nameLength);
    sink.Put('"');
    sink.Put(':');
    return true;
}

bool PutText(EMTextSink& sink, const ZString& text) {
    int32_t n = text.Length();
    if (int64_t(n) * 6 + 16 > 0x7FFFFFF0 || !sink.Ensure(n * 6 + 16)) return false;
    char* start = sink.Raw() + sink.Length();
    char* w = start;
    *w++ = '"';
    w = ZJsonEscapeInto(w, text.CStr(), n);
    *w++ = '"';
    sink.Commit(int32_t(w - start));
    return true;
}

bool PutDecimal(EMTextSink& sink, uint64_t magnitude, bool negative) {
    char digits[ZDecimalDigitsMax + 1];
    char* end = digits + sizeof digits;
    char* first = ZWriteDecimalBackwards(end, magnitude);
    if (negative) *--first = '-';
    sink.PutData(first, int32_t(end - first));
    return sink.Ensure(0);
}

// Negating as unsigned also works for the lowest int64_t, whose magnitude 9223372036854775808 has
// no signed form.
bool PutSigned(EMTextSink& sink, int64_t v) {
    return PutDecimal(sink, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0);
}

bool PutValue(EMTextSink& sink, const EMIndexMember& m, const EMMessage& message) {
    switch (m.kind) {
    case kEMIndexText:
        return PutText(sink, message.*m.text);
    case kEMIndexUInt32:
        return PutDecimal(sink, message.*m.u32, false);
    case kEMIndexInt32:
        return PutSigned(sink, message.*m.i32);
    case kEMIndexInt64:
        return PutSigned(sink, message.*m.i64);
    case kEMIndexUInt64:
        return PutDecimal(sink, message.*m.u64, false);
    case kEMIndexBool:
        sink.PutData(message.*m.flag ? "true" : "false", message.*m.flag ? 4 : 5);
        return sink.Ensure(0);
    }
    return false;
}

} // namespace

// On false the sink may hold part of a line.
bool EMAppendIndexLine(EMTextSink& sink, const EMMessage& message) {
    for (int32_t i = 0; i < kEMIndexMemberCount; i++) {
        const EMIndexMember& m = kEMIndexMembers[i];
        if (!PutName(sink, m, i == 0) || !PutValue(sink, m, message)) return false;
    }
    if (!sink.Ensure(2)) return false;
    sink.Put('}');
    sink.Put('\n');
    return true;
}
