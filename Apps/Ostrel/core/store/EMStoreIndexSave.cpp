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

bool EMBuildIndexText(EMTextSink& sink) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (m.id.IsEmpty() || EMStore::IsDemoMessageId(m.id.CStr())) continue;
        if (!EMAppendIndexLine(sink, m)) return false;
    }
    return sink.Ensure(0);
}

namespace EMStore {

bool SaveMessageIndex(ZString* error) {
    const EMStoreBlock& s = EMStoreState();
    if (s.dataRoot.IsEmpty()) return true;
    if (s.keepIndexFile) {
        SetError(error, "index: the damaged file could not be moved aside; not saving over it");
        return false;
    }
    EMTextSink sink(int64_t(s.messages.count) * kLineReserve + 64);
    if (!EMBuildIndexText(sink)) {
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
