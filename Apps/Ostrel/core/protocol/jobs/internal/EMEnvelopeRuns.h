// The reset pairing's one test of uniqueness, for Message-IDs and header
// digests alike, on the stored side and the server's.
#pragma once

#include <algorithm>

// The one element of the sorted range whose key is key; null when the
// range holds none or more than one. keyOf gives an element's key; less
// orders keys, and the range by it.
template <class T, class Key, class KeyOf, class Less>
const T* SoleOf(const T* begin, const T* end, const Key& key, KeyOf keyOf, Less less) {
    const T* at = std::partition_point(begin, end, [&](const T& x) { return less(keyOf(x), key); });
    const T* past = std::partition_point(at, end, [&](const T& x) { return !less(key, keyOf(x)); });
    return past - at == 1 ? at : nullptr;
}
