// Thread keys of arbitrary subjects: the key is never empty, and the
// subject of a reply written from it ("Re: " and the key, as the quick
// reply writes it) has the same key, so a reply stays in its thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EMMimeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string subject(reinterpret_cast<const char*>(data), size);
    subject.erase(std::remove(subject.begin(), subject.end(), '\0'), subject.end());
    ZString key = EMMime::NormalizeSubject(subject.c_str());
    if (key.IsEmpty()) abort();
    // Encoded words are decoded once per key: a key that holds the text of
    // one would be decoded again.
    if (strstr(key.CStr(), "=?")) return 0;
    std::string reply = "Re: " + std::string(key.CStr(), size_t(key.Length()));
    ZString again = EMMime::NormalizeSubject(reply.c_str());
    if (!again.Equals(key)) abort();
    return 0;
}
