// Decoding of header values that may hold encoded words. One left-to-right
// pass; white space is held back after a word so that the white space
// between two adjacent words can be dropped.
#include <cstdint>
#include <cstring>

#include "EMMimeCharset.h"
#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "EMTextSink.h"

namespace {

struct EncodedWord {
    const char* charset;
    int32_t charsetLength;
    char encoding;
    const char* text;
    int32_t textLength;
    int32_t end; // index just past "?="
};

// Finds "=?charset?e?text?=" words; the text ends at the first "?" that is
// directly followed by "=". A search for the end that failed is not run
// again from a later place, which keeps hostile values linear.
class WordFinder {
public:
    WordFinder(const char* value, int32_t length) : m_value(value), m_length(length) {}

    bool Find(int32_t at, EncodedWord* word) {
        int32_t charsetStart = at + 2;
        int32_t q1 = NextMark(charsetStart);
        if (q1 < 0) return false;
        int32_t q2 = NextMark(q1 + 1);
        if (q2 < 0 || q1 == charsetStart || q2 - q1 != 2) return false;
        int32_t textStart = q2 + 1;
        if (textStart >= m_noCloseFrom) return false;
        int32_t close = textStart;
        while (close + 1 < m_length && !(m_value[close] == '?' && m_value[close + 1] == '='))
            close++;
        if (close + 1 >= m_length) {
            m_noCloseFrom = textStart;
            return false;
        }
        word->charset = m_value + charsetStart;
        word->charsetLength = q1 - charsetStart;
        word->encoding = m_value[q1 + 1];
        word->text = m_value + textStart;
        word->textLength = close - textStart;
        word->end = close + 2;
        return true;
    }

private:
    int32_t NextMark(int32_t from) const {
        if (from >= m_length) return -1;
        const void* p = memchr(m_value + from, '?', size_t(m_length - from));
        return p ? int32_t(static_cast<const char*>(p) - m_value) : -1;
    }

    const char* m_value;
    int32_t m_length;
    int32_t m_noCloseFrom = INT32_MAX;
};

ZString DecodeWord(const EncodedWord& word) {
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
    WordFinder words(value, length);
    for (int32_t i = 0; i < length;) {
        EncodedWord word;
        if (value[i] == '=' && i + 1 < length && value[i + 1] == '?' && words.Find(i, &word)) {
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
