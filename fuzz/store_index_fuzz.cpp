// Message index bytes -> load -> write -> load: the second load keeps every
// line, gives the same table (the same text once written again), and a
// load that calls its input current is right about it.
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void Setup() {
    EMStoreBlock& s = EMStoreState();
    if (s.accounts.count) return;
    for (const char* id : {"acc-1", "acc-2", "a"}) {
        EMAccount* a = EMStore::AppendAccount();
        a->id = ZString::FromCString(id);
    }
}

ZString Written() {
    EMTextSink sink(1024);
    if (!EMBuildIndexText(sink)) abort();
    return sink.Take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    EMStoreBlock& s = EMStoreState();
    s.messages.Clear(false);
    ZString reason;
    bool current = false;
    EMLoadIndexText(reinterpret_cast<const char*>(data), size, &reason, &current);
    ZString first = Written();
    if (current && (size_t(first.Length()) != size || memcmp(first.CStr(), data, size) != 0))
        abort(); // called current, but writing would change the file
    int32_t count = s.messages.count;

    s.messages.Clear(false);
    EMIndexLoad again = EMLoadIndexText(first.CStr(), uint64_t(first.Length()), &reason, &current);
    if (again != kEMIndexLoaded || !current || s.messages.count != count) abort();
    ZString second = Written();
    if (!second.Equals(first)) abort();
    return 0;
}
