// The protocol trace log: a table of at most 128 entries, oldest first.
#include "EMStoreTraces.h"
#include "EMStoreBlock.h"
#include "ZJson.h"

namespace {

// Only the value is escaped, so name must be a plain literal. With first set the opening brace is
// written in place of the comma: id gives {"id":"7", a later host gives ,"host":"h".
void AppendString(ZString& out, const char* name, const ZString& value, bool first = false) {
    ZString escaped;
    ZJsonEscapeText(escaped, value);
    out.AppendCString(first ? "{\"" : ",\"");
    out.AppendCString(name);
    out.AppendCString("\":\"");
    out.Append(escaped);
    out.AppendChar('"');
}

void AppendEntry(ZString& out, const EMProtoTrace& t) {
    ZString number;
    AppendString(out, "id", t.id, true);
    // The cast makes the argument match %lld whatever integer type the field has. Numbers carry
    // their own comma and stand without quotes.
    ZString::Format(number, ",\"timestampSec\":%lld", static_cast<long long>(t.timestampSec));
    out.Append(number);
    AppendString(out, "accountId", t.accountId);
    AppendString(out, "protocol", t.protocol);
    AppendString(out, "host", t.host);
    ZString::Format(number, ",\"port\":%u", unsigned(t.port));
    out.Append(number);
    AppendString(out, "security", t.security);
    out.AppendCString(t.ok ? ",\"ok\":true" : ",\"ok\":false");
    ZString::Format(number, ",\"durationMs\":%lld", static_cast<long long>(t.durationMs));
    out.Append(number);
    AppendString(out, "summary", t.summary);
    AppendString(out, "transcript", t.transcript);
    out.AppendChar('}');
}

} // namespace

namespace EMStore {

void AppendProtoTrace(const EMProtoTrace& trace) {
    EMStoreTable<EMProtoTrace>& log = EMStoreState().protoTraces;
    // Append returns null on a full table, so room is made first: at 128 the removal leaves 127
    // and the append restores 128. The records move here before the copy, so trace must not refer
    // to an entry of this table.
    if (log.count >= kEMMaxProtoTraces) log.RemoveAt(0);
    EMProtoTrace* slot = log.Append();
    if (slot) EMProtoTrace::Assign(*slot, trace);
}

void GetProtoTracesJson(ZString& out) {
    const EMStoreTable<EMProtoTrace>& log = EMStoreState().protoTraces;
    out = ZString::FromCString("[");
    // Walking from the end gives newest first. An empty log starts at -1, skips the loop and
    // yields [].
    for (int32_t i = log.count - 1; i >= 0; i--) {
        // The first entry written is the last in the table, so it alone gets no comma before it.
        if (i != log.count - 1) out.AppendChar(',');
        AppendEntry(out, log.items[i]);
    }
    out.AppendChar(']');
}

void ClearProtoTraces(bool releaseStorage) {
    EMStoreState().protoTraces.Clear(releaseStorage);
}

} // namespace EMStore
