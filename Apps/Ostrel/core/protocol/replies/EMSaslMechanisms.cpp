/*
 * Picks the SASL mechanisms and capabilities out of SMTP and POP3 replies. A line is chosen by its
 * first word, the words after it are gathered into one space-separated string, and ListHasWord can
 * then look a mechanism up in such a string.
 */
#include "EMReplyReaders.h"
#include "EMWords.h"
#include "ZAscii.h"

namespace {

// The words after the first one of the line, appended to out.
void AppendRest(const char* line, int32_t length, int32_t skip, ZString& out) {
    EMEachWord(line + skip, length - skip, [&](const char* word, int32_t n) {
        // The separator depends on out, not on the line, so words from several matching lines join
        // into one list.
        if (!out.IsEmpty()) out.AppendChar(' ');
        out.AppendRaw(n, word);
        return false;
    });
}

// The word must end at a blank or at the line's end, so "AUTHX" is not taken for "AUTH".
bool FirstWordIs(const char* line, int32_t length, const char* word, int32_t wordLength) {
    if (length < wordLength || !ZAscii::EqualNoCase(line, word, wordLength)) return false;
    return length == wordLength || line[wordLength] == ' ' || line[wordLength] == '\t';
}

const char* Text(const ZBytes& bytes) {
    return reinterpret_cast<const char*>(bytes.Data());
}

} // namespace

ZString EMProtocol::SmtpAuthMechanisms(const ZString* lines, int32_t count) {
    ZString out;
    for (int32_t i = 0; lines && i < count; i++) {
        const char* text = lines[i].CStr();
        int32_t length = lines[i].Length();
        // "AUTH=PLAIN LOGIN" fails this test because of the "=", and the branch below skips 5
        // characters to keep "PLAIN LOGIN". A server sending both forms gets its mechanisms listed
        // twice.
        if (FirstWordIs(text, length, "AUTH", 4))
            AppendRest(text, length, 4, out);
        else if (length > 5 && ZAscii::StartsWithNoCase(text, length, "AUTH="))
            AppendRest(text, length, 5, out);
    }
    return out;
}

ZString EMProtocol::Pop3SaslMechanisms(const ZBytes& capaBody) {
    ZString out;
    EMEachLine(Text(capaBody), capaBody.Size(), [&](const char* line, int32_t length) {
        if (FirstWordIs(line, length, "SASL", 4)) AppendRest(line, length, 4, out);
        return false;
    });
    return out;
}

bool EMProtocol::Pop3HasCapability(const ZBytes& capaBody, const char* capability) {
    // An empty capability would otherwise match an empty line.
    if (!capability || !capability[0]) return false;
    int32_t n = ZString::StrLen(capability);
    return EMEachLine(Text(capaBody), capaBody.Size(), [&](const char* line, int32_t length) {
        return FirstWordIs(line, length, capability, n);
    });
}

bool EMProtocol::ListHasWord(const ZString& list, const char* word) {
    if (!word || !word[0]) return false;
    int32_t n = ZString::StrLen(word);
    // Compares whole words, so "PLAIN" is not found inside "XPLAIN".
    return EMEachWord(list.CStr(), list.Length(), [&](const char* w, int32_t length) {
        return ZAscii::EqualNoCase(w, length, word, n);
    });
}
