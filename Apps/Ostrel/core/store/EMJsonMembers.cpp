/*
 * Appends JSON names and values to a string and places the commas itself, while callers write the
 * braces and brackets.
 */
#include "EMJsonMembers.h"

#include "ZJson.h"
#include "ZNumberFormat.h"

void EMJsonName(ZString& out, const char* name) {
    // The last character decides: after { or [, or in an empty string, no comma is due, while
    // {"a":1 gets one. A finished text value ends in its quote, so a brace inside it does not
    // mislead.
    int32_t n = out.Length();
    char last = n > 0 ? out.CStr()[n - 1] : '{';
    if (last != '{' && last != '[') out.AppendChar(',');
    out.AppendChar('"');
    out.AppendCString(name);
    out.AppendCString("\":");
}

void EMJsonQuoted(ZString& out, const ZString& value) {
    out.AppendChar('"');
    ZJsonAppendEscaped(out, value.CStr(), value.Length());
    out.AppendChar('"');
}

void EMJsonString(ZString& out, const char* name, const ZString& value) {
    EMJsonName(out, name);
    EMJsonQuoted(out, value);
}

void EMJsonBool(ZString& out, const char* name, bool value) {
    EMJsonName(out, name);
    out.AppendCString(value ? "true" : "false");
}

void EMJsonInt(ZString& out, const char* name, int64_t value) {
    char digits[24];
    EMJsonName(out, name);
    out.AppendData(digits, int32_t(ZFormatInt64Into(digits, value) - digits));
}

void EMJsonUInt(ZString& out, const char* name, uint64_t value) {
    char digits[24];
    EMJsonName(out, name);
    out.AppendData(digits, int32_t(ZFormatUInt64Into(digits, value) - digits));
}
