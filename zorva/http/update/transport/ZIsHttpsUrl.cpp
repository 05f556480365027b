/*
 * Tests a URL's scheme byte by byte, stopping at the terminator of shorter text.
 */
#include "ZIsHttpsUrl.h"

#include "ZAscii.h"

bool ZIsHttpsUrl(const char* url) {
    static const char kScheme[] = "https://";
    if (!url) return false;
    for (int i = 0; i < 8; ++i)
        if (ZAscii::Lower(url[i]) != kScheme[i]) return false;
    return url[8] != '\0';
}
