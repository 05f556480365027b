// Reading "mail_index.jsonl": the whole file at once, one walk per line.
#include "EMIndexLine.h"
#include "EMSavedIndex.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZMappedFile.h"
#include "ZPath.h"
#include "ZSysFile.h"

#include <cstring>

namespace {

// Lines the store writes are several hundred bytes long.
constexpr uint64_t kShortestLikelyLine = 96;

// A line ends at a line feed or a carriage return (looked for only when the
// file has one).
const char* LineEnd(const char* p, const char* end, bool withReturns) {
    const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    if (!lf) lf = end;
    if (!withReturns) return lf;
    const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(lf - p)));
    return cr ? cr : lf;
}

struct IndexScan {
    explicit IndexScan(uint64_t size) : reader(size) {}
    EMIndexLineReader reader;
    bool damaged = false;
    int64_t notKept = 0;
    bool canonical = true; // every line as SaveMessageIndex writes it
    ZString reason;
    // The kept lines become saved lines as they are read, while their
    // records are still in the cache; kept only when the file is current.
    EMSavedIndex* saved = nullptr;
    int32_t savedCount = 0;

    void Save(const EMMessage& m, uint64_t length) {
        if (!saved) return;
        if (!saved->Reserve(savedCount + 1)) {
            saved = nullptr;
            return;
        }
        saved->Set(savedCount++, m, length);
    }

    void Damaged(const char* why) {
        if (!damaged) reason = ZString::FromCString(why);
        damaged = true;
    }

    // One line, starting at `line`, into the table; false once the table is
    // full and the line would have been kept. *stop: where the line ends.
    bool Take(const char* line, const char* end, const char** stop) {
        EMStoreTable<EMMessage>& table = EMStoreState().messages;
        if (table.IsFull()) {
            EMMessage probe;
            notKept++;
            *stop = LineEnd(line, end, WithReturns());
            if (reader.Read(line, int32_t(*stop - line), &probe) != EMIndexLineReader::kKept)
                return true;
            Damaged("more messages than the store can hold");
            return false;
        }
        EMMessage* slot = table.Append();
        if (!slot) {
            Damaged("out of memory");
            return false;
        }
        // The lines the store wrote end where their object does: no second
        // pass over the bytes to find the line feed.
        EMIndexLineReader::Result r;
        int32_t length = 0;
        if (reader.ReadAsWritten(line, end, slot, &length, &r)) {
            *stop = line + length;
        } else {
            table.RemoveAt(table.count - 1);
            slot = table.Append(); // the room just freed
            *stop = LineEnd(line, end, WithReturns());
            r = reader.Read(line, int32_t(*stop - line), slot);
        }
        if (r == EMIndexLineReader::kKept) {
            if (!reader.LineIsCanonical()) canonical = false;
            return true;
        }
        notKept++;
        if (r == EMIndexLineReader::kInvalid) Damaged("a line is not a JSON object");
        table.RemoveAt(table.count - 1);
        return true;
    }

    // Carriage returns end lines only in a file that has one.
    bool WithReturns() {
        if (withReturns < 0) withReturns = memchr(text, '\r', size_t(textEnd - text)) != nullptr;
        return withReturns > 0;
    }
    const char* text = nullptr;
    const char* textEnd = nullptr;
    int32_t withReturns = -1; // not looked for yet
};

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The walk waits on the file's bytes: the text a couple of lines ahead is
// fetched early.
constexpr int64_t kFetchAhead = 2048, kFetchSpan = 1024;

void FetchAhead(const char* p, const char* end) {
    if (end - p < kFetchAhead + kFetchSpan) return;
    for (int64_t at = kFetchAhead; at < kFetchAhead + kFetchSpan; at += 64)
        __builtin_prefetch(p + at);
}

void ScanLines(const char* text, const char* end, IndexScan& scan) {
    const char* p = text;
    scan.text = text;
    scan.textEnd = end;
    if (IsLineBreak(*p)) scan.canonical = false;
    while (p < end) {
        while (p < end && IsLineBreak(*p))
            p++;
        if (p == end) return;
        FetchAhead(p, end);
        const char* stop = nullptr;
        EMStoreTable<EMMessage>& messages = EMStoreState().messages;
        int32_t kept = messages.count;
        if (!scan.Take(p, end, &stop)) return;
        // A current file's lines are each followed by one line feed.
        if (messages.count > kept) scan.Save(messages.items[kept], uint64_t(stop - p) + 1);
        // Each line ends with exactly one line feed, the last one too.
        if (stop == end || *stop != '\n' || (stop + 1 < end && IsLineBreak(stop[1])))
            scan.canonical = false;
        p = stop;
    }
}

// A current file's lines are the saved lines of the messages just read,
// so the first save copies what did not change; any other file's are
// dropped.
void Adopt(IndexScan& scan, bool current, ZFile* source) {
    EMSavedIndex& saved = EMStoreState().savedIndex;
    if (!current || !scan.saved) {
        saved.Reset();
        return;
    }
    saved.SetCount(scan.savedCount);
    saved.File().Reset(source->Release());
}

} // namespace

EMIndexLoad EMLoadIndexText(const char* text, uint64_t size, ZString* reason, bool* isCurrent,
                            ZFile* adoptFrom) {
    *isCurrent = size == 0;
    if (size == 0) return kEMIndexLoaded;
    // Room by a generous guess: slots are built only when used, so the spare
    // ones cost address space, not memory.
    uint64_t guess = size / kShortestLikelyLine + 16;
    EMStore::ReserveMessages(int32_t(guess < kEMMaxMessages ? guess : kEMMaxMessages));
    IndexScan scan(size);
    if (adoptFrom) {
        EMSavedIndex& saved = EMStoreState().savedIndex;
        saved.Reset();
        if (saved.Reserve(int32_t(guess < kEMMaxMessages ? guess : kEMMaxMessages)))
            scan.saved = &saved;
    }
    ScanLines(text, text + size, scan);
    *reason = scan.reason;
    *isCurrent = !scan.damaged && scan.notKept == 0 && scan.canonical;
    if (adoptFrom) Adopt(scan, *isCurrent, adoptFrom);
    return scan.damaged ? kEMIndexDamaged : kEMIndexLoaded;
}

EMIndexLoad EMLoadIndexFile(ZString* reason, bool* isCurrent) {
    bool current = false;
    ZString path;
    ZPath::Join(path, EMStoreState().dataRoot, ZString::FromCString(kEMIndexFileName));
    ZString why;
    EMIndexLoad result = kEMIndexDamaged;
    ZFileStat st;
    ZMappedFile map;
    if (!ZFileSystem::Exists(path.CStr())) {
        result = kEMIndexMissing;
    } else if (!ZSysStat(path.CStr(), &st) || !st.isFile) {
        why = ZString::FromCString("not a readable file");
    } else if (st.size == 0) {
        result = kEMIndexLoaded;
        current = true;
    } else if (st.size > kEMMaxIndexBytes) {
        why = ZString::FromCString("file too large");
    } else if (!map.Open(path.CStr(), true)) {
        why = ZString::FromCString("unreadable");
    } else {
        // The mapping's descriptor stays open as the saved file when the
        // text is current.
        ZFile source;
        source.Reset(map.fd);
        map.ownsHandle = false;
        result = EMLoadIndexText(reinterpret_cast<const char*>(map.view), map.size, &why, &current,
                                 &source);
    }
    if (reason) *reason = why;
    if (isCurrent) *isCurrent = current;
    return result;
}

namespace EMStore {

bool LoadMessageIndex() {
    return EMLoadIndexFile(nullptr, nullptr) != kEMIndexMissing;
}

} // namespace EMStore
