// Decoding of header values that may hold encoded words. One left-to-right
// pass; white space is held back after a word so that the white space
// between two adjacent words can be dropped.
#include <cstdint>
#include <cstring>

#include "EMEncodedWord.h"
#include "EMMimeCharset.h"
#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "EMTextSink.h"

namespace {

ZString DecodeWord(const EMEncodedWord& word) {
    if (word.textLength == 0) return ZString();
    ZBytes bytes;
    char e = word.encoding;
    if (e == 'B' || e == 'b') {
        bytes = EMMime::DecodeBase64(word.text, word.textLength);
    } else if (e == 'Q' || e == 'q') {
        ZString copy = ZString::FromData(word.text, word.textLength);
        copy.ReplaceChar('_', ' ');
        bytes = EMMime::DecodeQuotedPrintable(copy.CStr(), copy.Length());
    } else {
        return ZString();
    }
    if (bytes.Size() == 0) return ZString();
    ZString charset = ZString::FromData(word.charset, word.charsetLength);
    return EMMime::DecodeCharset(bytes.Data(), uint32_t(bytes.Size()), charset.CStr());
}

bool IsFoldingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

ZString EMMime::DecodeRfc2047(const char* value) {
    if (!value || !*value) return ZString();
    int32_t length = int32_t(strlen(value));
    EMTextSink out(int64_t(length) + 16);
    int32_t pendingStart = 0, pendingLength = 0; // white space held after a word
    bool afterWord = false;
    EMEncodedWordFinder words(value, length);
    for (int32_t i = 0; i < length;) {
        EMEncodedWord word;
        if (value[i] == '=' && words.Find(i, &word)) {
            ZString decoded = DecodeWord(word);
            out.PutData(decoded.CStr(), decoded.Length());
            pendingLength = 0;
            afterWord = true;
            i = word.end;
            continue;
        }
        char c = value[i];
        if (afterWord && IsFoldingSpace(c)) {
            if (pendingLength == 0) pendingStart = i;
            pendingLength++;
        } else {
            out.PutData(value + pendingStart, pendingLength);
            pendingLength = 0;
            if (out.Ensure(1)) out.Put(c);
            afterWord = false;
        }
        i++;
    }
    out.PutData(value + pendingStart, pendingLength);
    return out.Take();
}
