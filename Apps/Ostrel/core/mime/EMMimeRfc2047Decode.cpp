// Decoding of header values that may hold encoded words. One left-to-right
// pass; white space is held back after a word so that the white space
// between two adjacent words can be dropped. The bytes of adjacent words of
// one charset are converted together: senders split long texts into words
// without minding where a character ends.
#include <cstdint>
#include <cstring>

#include "EMEncodedWord.h"
#include "EMMimeCharset.h"
#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "EMTextSink.h"
#include "ZAscii.h"

namespace {

// The bytes of one word's text (B or Q); nothing for another encoding.
ZBytes WordBytes(const EMEncodedWord& word) {
    if (word.textLength == 0) return ZBytes();
    char e = word.encoding;
    if (e == 'B' || e == 'b') return EMMime::DecodeBase64(word.text, word.textLength);
    if (e != 'Q' && e != 'q') return ZBytes();
    ZString copy = ZString::FromData(word.text, word.textLength);
    copy.ReplaceChar('_', ' ');
    return EMMime::DecodeQuotedPrintable(copy.CStr(), copy.Length());
}

// The bytes of a run of adjacent words of one charset, not yet converted.
class WordRun {
public:
    explicit WordRun(int64_t reserve) : m_bytes(reserve) {}

    // Adds the word; a word of another charset first ends the run.
    void Add(const EMEncodedWord& word, EMTextSink& out) {
        if (!SameCharset(word)) {
            End(out);
            m_charset = word.charset;
            m_charsetLength = word.charsetLength;
        }
        ZBytes bytes = WordBytes(word);
        m_bytes.PutData(reinterpret_cast<const char*>(bytes.Data()), int32_t(bytes.Size()));
    }

    // Converts what the run holds into out and starts over.
    void End(EMTextSink& out) {
        if (m_bytes.Length() > 0) {
            ZString charset = ZString::FromData(m_charset, m_charsetLength);
            ZString text = EMMime::DecodeCharset(reinterpret_cast<const uint8_t*>(m_bytes.Raw()),
                                                 uint32_t(m_bytes.Length()), charset.CStr());
            out.PutData(text.CStr(), text.Length());
        }
        m_bytes.Clear();
        m_charset = nullptr;
        m_charsetLength = 0;
    }

private:
    bool SameCharset(const EMEncodedWord& word) const {
        return m_charset && word.charsetLength == m_charsetLength &&
               ZAscii::EqualNoCase(word.charset, m_charset, m_charsetLength);
    }

    EMTextSink m_bytes;
    const char* m_charset = nullptr;
    int32_t m_charsetLength = 0;
};

bool IsFoldingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

ZString EMMime::DecodeRfc2047(const char* value) {
    if (!value || !*value) return ZString();
    int32_t length = int32_t(strlen(value));
    if (!strstr(value, "=?")) return ZString::FromData(value, length); // no word: as it is
    EMTextSink out(int64_t(length) + 16);
    WordRun run(int64_t(length) + 16);
    int32_t pendingStart = 0, pendingLength = 0; // white space held after a word
    bool afterWord = false;
    EMEncodedWordFinder words(value, length);
    for (int32_t i = 0; i < length;) {
        EMEncodedWord word;
        if (value[i] == '=' && words.Find(i, &word)) {
            run.Add(word, out);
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
            run.End(out);
            out.PutData(value + pendingStart, pendingLength);
            pendingLength = 0;
            if (out.Ensure(1)) out.Put(c);
            afterWord = false;
        }
        i++;
    }
    run.End(out);
    out.PutData(value + pendingStart, pendingLength);
    return out.Take();
}
