// Needle search and the editing operations on arbitrary bytes: the search
// must agree with memmem, and nothing may read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t needleLength = data[0] % 40;
    if (needleLength > size - 1) needleLength = size - 1;
    const char* needle = reinterpret_cast<const char*>(data + 1);
    const char* hay = needle + needleLength;
    size_t hayLength = size - 1 - needleLength;

    const void* want = memmem(hay, hayLength, needle, needleLength);
    int32_t expected = want ? int32_t(static_cast<const char*>(want) - hay) : -1;
    if (ZString::SearchData(hay, int32_t(hayLength), needle, int32_t(needleLength)) != expected)
        abort();
    if (ZString::SearchDataTwoWay(hay, int32_t(hayLength), needle, int32_t(needleLength)) !=
        expected)
        abort();

    ZString text = ZString::FromData(hay, int32_t(hayLength));
    ZString needleText = ZString::FromData(needle, int32_t(needleLength));
    ZString copy = text;
    (void)text.Find(needleText.CStr());
    (void)text.FindFrom(needleText.CStr(), int32_t(hayLength / 2));
    (void)text.Replace(needleText.CStr(), hay + hayLength / 3 < hay + hayLength ? "xy" : nullptr);
    text.Trim();
    text.MakeUpper();
    ZString part;
    text.Substr(part, int32_t(data[0]) - 20, int32_t(hayLength / 2));
    // The untouched copy still holds the original bytes.
    if (copy.Length() != int32_t(hayLength) || memcmp(copy.CStr(), hay, hayLength) != 0) abort();
    return 0;
}
