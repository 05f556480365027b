// Writing "mail_index.jsonl": every message but the demo ones, one line
// each, built in one buffer and written only when it differs from the file.
#include "EMIndexLine.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZPath.h"

namespace {

// Most lines fit; the buffer grows for the rest.
constexpr int64_t kLineReserve = 384;

void SetError(ZString* error, const char* text) {
    if (error) *error = ZString::FromCString(text);
}

} // namespace

namespace EMStore {

bool SaveMessageIndex(ZString* error) {
    const EMStoreBlock& s = EMStoreState();
    if (s.dataRoot.IsEmpty()) return true;
    if (s.keepIndexFile) {
        SetError(error, "index: the damaged file could not be moved aside; not saving over it");
        return false;
    }
    EMTextSink sink(int64_t(s.messages.count) * kLineReserve + 64);
    for (int32_t i = 0; i < s.messages.count; i++) {
        const EMMessage& m = s.messages.items[i];
        if (m.id.IsEmpty() || IsDemoMessageId(m.id.CStr())) continue;
        if (!EMAppendIndexLine(sink, m)) break;
    }
    if (!sink.Ensure(0)) {
        SetError(error, "index: out of memory");
        return false;
    }
    ZString path;
    ZPath::Join(path, s.dataRoot, ZString::FromCString(kEMIndexFileName));
    if (!EMWriteIfChanged(path, sink.Raw(), sink.Length())) {
        SetError(error, "index: write failed");
        return false;
    }
    return true;
}

} // namespace EMStore
