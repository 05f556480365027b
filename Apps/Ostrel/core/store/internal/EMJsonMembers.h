// Members of the JSON texts the store writes for the page: compact, keys in
// a fixed order, strings escaped as ZJsonEscape does. Each call appends
// `"name":value`, preceded by a comma unless `out` is empty or ends an
// opening brace or bracket. EMJsonRecords writes a table as an array.
#pragma once

#include <cstdint>

#include "EMStoreTable.h"
#include "ZString.h"

void EMJsonString(ZString& out, const char* name, const ZString& value);
void EMJsonBool(ZString& out, const char* name, bool value);
void EMJsonInt(ZString& out, const char* name, int64_t value);
void EMJsonUInt(ZString& out, const char* name, uint64_t value);
// `"name":` and nothing else: the caller appends the value (an object or
// array text).
void EMJsonName(ZString& out, const char* name);
// A string value alone, quoted and escaped (an element of an array).
void EMJsonQuoted(ZString& out, const ZString& value);

// "[" + write(record) for every record of the table, joined by "," + "]".
template <class Record, class Write>
void EMJsonRecords(ZString& out, const EMStoreTable<Record>& table, Write write) {
    out.AppendChar('[');
    for (int32_t i = 0; i < table.count; i++) {
        if (i > 0) out.AppendChar(',');
        write(out, table.items[i]);
    }
    out.AppendChar(']');
}
