// Reads arbitrary bytes as vCard text. The contacts read must export and
// import again: after one round to normalise values (trimmed, no control
// bytes) the exported text no longer changes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EMVCard.h"
#include "ZAlloc.h"

namespace {

constexpr int32_t kCapacity = 8;

int32_t Round(const char* text, ZString& out) {
    EMContact contacts[kCapacity];
    int32_t n = EMMime::ParseContactsVCard(text, contacts, kCapacity);
    if (n < 0 || n > kCapacity) abort();
    EMMime::ExportContactsVCard(out, contacts, n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(ZMalloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    ZString first, second, third;
    Round(text, first);
    int32_t n2 = Round(first.CStr(), second);
    int32_t n3 = Round(second.CStr(), third);
    if (n2 != n3 || !second.Equals(third)) abort();
    ZFree(text);
    return 0;
}
