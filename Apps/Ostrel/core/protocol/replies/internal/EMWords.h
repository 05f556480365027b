// Walking words and lines of reply text, shared by the reply readers.
#pragma once

#include <cstdint>

// Calls visit(word, length) for each run of bytes between blanks (space,
// tab) until it returns true; true then.
template <typename Visit>
bool EMEachWord(const char* text, int32_t length, Visit visit) {
    int32_t at = 0;
    while (at < length) {
        while (at < length && (text[at] == ' ' || text[at] == '\t'))
            at++;
        int32_t end = at;
        while (end < length && text[end] != ' ' && text[end] != '\t')
            end++;
        if (end > at && visit(text + at, end - at)) return true;
        at = end;
    }
    return false;
}

// Calls visit(line, length) for each line (ending at LF, a CR before it
// dropped) until it returns true; true then.
template <typename Visit>
bool EMEachLine(const char* text, int32_t length, Visit visit) {
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && text[end] != '\n')
            end++;
        int32_t stop = end > at && text[end - 1] == '\r' ? end - 1 : end;
        if (visit(text + at, stop - at)) return true;
        at = end + 1;
    }
    return false;
}
