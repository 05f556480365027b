// Conversion of message text to UTF-8. Known: the UTF-8/ASCII family, the
// GB family (all read as GB18030), Big5 (with HKSCS), Shift_JIS (with
// Windows-31J), UTF-16 in either byte order, Latin-1 and Windows-1252.
// Every other label is read as UTF-8. Nothing fails: invalid bytes and
// unpaired surrogates become U+FFFD, NUL bytes and units become spaces
// (GB18030 text ends at its first NUL byte).
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// Label matching ignores ASCII case, surrounding white space, one pair of
// quotes and an RFC 2231 "*language" suffix. Empty for null bytes or
// length 0; a null label counts as empty (UTF-8).
ZString DecodeCharset(const uint8_t* bytes, uint32_t length, const char* charset);

// Well-formed UTF-8 without NUL bytes is copied; otherwise each ill-formed
// byte becomes U+FFFD and each NUL a space.
ZString RepairUtf8(const uint8_t* bytes, int32_t length);

// Pairs surrogates; a unit 0 becomes a space, a lone surrogate U+FFFD.
ZString Utf16ToUtf8(const uint16_t* units, int32_t count);

// A file from outside (an address book's export) as UTF-8 text. Behind a
// UTF-16 byte-order mark (FF FE or FE FF) it is UTF-16 in that order:
// pairs joined, a lone surrogate or a last odd byte read as U+FFFD (one
// for a lone high surrogate and the odd byte after it). Any other file is
// taken as it is (UTF-8; a UTF-8 mark is left to the readers). Text holds
// no NUL: a NUL byte in a file without a UTF-16 mark (a binary file, UTF-16
// saved without its mark) or a NUL character behind one (UTF-32) gives
// kNotText. kNoMemory: the text did not fit. `out` is empty unless kText.
// *unicodeMarked (optional): the file began with UTF-16's byte-order mark,
// or with UTF-8's and is UTF-8 throughout, so its characters are
// characters already, whatever charset a value inside names.
enum class FileText { kText, kNotText, kNoMemory };
FileText DecodeTextFile(const uint8_t* bytes, int32_t length, ZString& out,
                        bool* unicodeMarked = nullptr);

} // namespace EMMime
