// Finding RFC 2047 encoded words ("=?charset?e?text?=") in a header value.
// Shared by the decoder and by the address parser, which must know where
// words stand without decoding them into an address.
#pragma once

#include <cstdint>

struct EMEncodedWord {
    const char* charset;
    int32_t charsetLength;
    char encoding;
    const char* text;
    int32_t textLength;
    int32_t end; // index just past "?="
};

// Finds words in value[0, length): a non-empty charset, a one-byte
// encoding, and a text ending at the first "?" directly followed by "=".
// A search for the end that failed is not run again from a later place,
// which keeps a scan of hostile values linear.
class EMEncodedWordFinder {
public:
    EMEncodedWordFinder(const char* value, int32_t length) : m_value(value), m_length(length) {}

    // True when a word starts at `at` ("=?" there).
    bool Find(int32_t at, EMEncodedWord* word);
    // Index just past the word that starts at `at`, or -1.
    int32_t EndAt(int32_t at);

private:
    int32_t NextMark(int32_t from) const;

    const char* m_value;
    int32_t m_length;
    int32_t m_noCloseFrom = INT32_MAX;
};
