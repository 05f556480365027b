/*
 * Reads the words of CAPABILITY lines through one shared walker that takes a visitor. The lookup
 * stops the walk at its first match, while the mechanism list lets it run to the end.
 */
#include "EMImapText.h"
#include "ZAscii.h"

namespace {

constexpr char kPrefix[] = "CAPABILITY ";
// sizeof counts the closing NUL, so 12 - 1 = 11, the offset of the first word.
constexpr int32_t kPrefixLength = int32_t(sizeof kPrefix) - 1;

// Calls visit(token, length) for each word of the CAPABILITY lines until it
// returns true; true then.
template <typename Visit>
bool EachCapability(const ZString* lines, int32_t count, Visit visit) {
    for (int32_t i = 0; lines && i < count; i++) {
        const char* text = lines[i].CStr();
        int32_t length = lines[i].Length();
        if (!ZAscii::StartsWithNoCase(text, length, kPrefix)) continue;
        int32_t at = kPrefixLength;
        while (at < length) {
            int32_t end = at;
            while (end < length && text[end] != ' ' && text[end] != '\r' && text[end] != '\n')
                end++;
            // Doubled spaces and the CR LF at the end give empty words, which are skipped.
            if (end > at && visit(text + at, end - at)) return true;
            at = end + 1;
        }
    }
    return false;
}

} // namespace

bool EMProtocol::ImapHasCapability(const ZString* lines, int32_t count, const char* capability) {
    if (!capability || !capability[0]) return false;
    int32_t wanted = ZString::StrLen(capability);
    return EachCapability(lines, count, [&](const char* word, int32_t length) {
        // Compares whole words, so AUTH=PLAIN is not found in AUTH=PLAINX.
        return ZAscii::EqualNoCase(word, length, capability, wanted);
    });
}

ZString EMProtocol::ImapAuthMechanisms(const ZString* lines, int32_t count) {
    ZString out;
    EachCapability(lines, count, [&](const char* word, int32_t length) {
        // A bare "AUTH=" names nothing and is dropped. "AUTH=PLAIN IDLE AUTH=XOAUTH2" gives "PLAIN
        // XOAUTH2".
        if (length > 5 && ZAscii::StartsWithNoCase(word, length, "AUTH=")) {
            if (!out.IsEmpty()) out.AppendChar(' ');
            out.AppendRaw(length - 5, word + 5);
        }
        return false;
    });
    return out;
}
