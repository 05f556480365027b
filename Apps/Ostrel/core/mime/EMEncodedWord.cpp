#include "EMEncodedWord.h"

#include <cstring>

bool EMEncodedWordFinder::Find(int32_t at, EMEncodedWord* word) {
    if (at + 1 >= m_length || m_value[at] != '=' || m_value[at + 1] != '?') return false;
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

int32_t EMEncodedWordFinder::EndAt(int32_t at) {
    EMEncodedWord word;
    return Find(at, &word) ? word.end : -1;
}

int32_t EMEncodedWordFinder::NextMark(int32_t from) const {
    if (from >= m_length) return -1;
    const void* p = memchr(m_value + from, '?', size_t(m_length - from));
    return p ? int32_t(static_cast<const char*>(p) - m_value) : -1;
}
