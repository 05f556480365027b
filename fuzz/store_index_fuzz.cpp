// Message index bytes -> load -> write -> load: the second load keeps every
// line, gives the same table (the same text once written again), and a
// load that calls its input current is right about it. The bytes read from
// a file in small pieces load exactly as the whole text does. A waiting
// record's uid text gives a file size and digest only in the form the
// store writes them.
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"
#include "EMStoreSync.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/mman.h>
#include <unistd.h>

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

struct Loaded {
    EMIndexLoad result;
    bool current;
    ZString reason;
    ZString text;
};

// The bytes as a file read `piece` bytes at a time.
Loaded FromFile(const uint8_t* data, size_t size, int32_t piece) {
    static const int fd = memfd_create("index", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        abort();
    ZFile file;
    file.Reset(dup(fd));
    EMStoreState().messages.Clear(false);
    Loaded l;
    l.result = EMLoadIndexPieces(file, size, piece, &l.reason, &l.current);
    l.text = Written();
    EMStoreState().savedIndex.Reset();
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    EMStoreBlock& s = EMStoreState();
    s.messages.Clear(false);
    ZString reason;
    bool current = false;
    EMIndexLoad result =
        EMLoadIndexText(reinterpret_cast<const char*>(data), size, &reason, &current);
    ZString first = Written();
    if (current && (size_t(first.Length()) != size || memcmp(first.CStr(), data, size) != 0))
        abort(); // called current, but writing would change the file
    int32_t count = s.messages.count;
    for (int32_t piece : {1 + int32_t(size % 13), 64}) {
        Loaded l = FromFile(data, size, piece);
        if (l.result != result || l.current != current || !l.reason.Equals(reason) ||
            !l.text.Equals(first))
            abort();
    }

    s.messages.Clear(false);
    EMIndexLoad again = EMLoadIndexText(first.CStr(), uint64_t(first.Length()), &reason, &current);
    if (again != kEMIndexLoaded || !current || s.messages.count != count) abort();
    ZString second = Written();
    if (!second.Equals(first)) abort();
    // A record waiting for a UID after a reset: its uid text gives the size
    // and digest of its file only in the one form the store writes.
    for (int32_t i = 0; i < s.messages.count; i++) {
        const EMMessage& m = s.messages.items[i];
        uint64_t bytes = 0;
        EMMailDigest digest{};
        if (!EMStore::WaitingFileDigest(m, &bytes, &digest)) continue;
        ZString tail;
        ZString::Format(tail, "-%llu-", static_cast<unsigned long long>(bytes));
        EMProtocol::AppendDigestHex(tail, digest);
        int32_t at = m.uid.Length() - tail.Length();
        if (!EMStore::HasLostServerUid(m) || at <= 10 ||
            memcmp(m.uid.CStr() + at, tail.CStr(), size_t(tail.Length())) != 0)
            abort();
    }
    return 0;
}
