// Reading "mail_index.jsonl": the file in pieces through one buffer, one
// walk per line.
#include "EMIndexLine.h"
#include "EMSavedIndex.h"
#include "EMSentReceipts.h"
#include "EMStoreBlock.h"
#include "EMStoreDemo.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZAlloc.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSysFile.h"

#include <cstring>

namespace {

// Lines the store writes are several hundred bytes long.
constexpr uint64_t kShortestLikelyLine = 96;

// A line ends at a line feed or a carriage return (looked for only when the
// text has one).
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
    // A line without whether its receipt went out (one of an earlier build).
    bool receiptsUnkept = false;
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

    // The demo's own files (the record of a demo account's line holds its
    // texts but no account), cleared once the load is done; the rest of a
    // demo account's mail is named by no line and kept in recovered/.
    static void DemoMail(EMIndexLineReader::Result r, const EMMessage& m) {
        if (r != EMIndexLineReader::kDemoMail || !EMStore::IsDemoArrival(m)) return;
        ZString& ids = EMStoreState().demoMailIds;
        ids.Append(m.id);
        ids.AppendChar('\n');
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
            EMIndexLineReader::Result r = reader.Read(line, int32_t(*stop - line), &probe);
            DemoMail(r, probe);
            if (r != EMIndexLineReader::kKept) return true;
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
            if (reader.LineIsCanonical()) return true;
            canonical = false;
            if (!reader.LineHas(kEMIndexReadReceiptSent)) receiptsUnkept = true;
            return true;
        }
        notKept++;
        if (r == EMIndexLineReader::kInvalid) Damaged("a line is not a JSON object");
        DemoMail(r, *slot);
        table.RemoveAt(table.count - 1);
        return true;
    }

    // Carriage returns end lines only in a text that has one.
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

// The lines of [text, end), which ends after a line break or at the end of
// the file; false once the table is full.
bool ScanLines(const char* text, const char* end, IndexScan& scan) {
    const char* p = text;
    scan.text = text;
    scan.textEnd = end;
    scan.withReturns = -1;
    // After the line break that ended the text before: a second one.
    if (IsLineBreak(*p)) scan.canonical = false;
    while (p < end) {
        while (p < end && IsLineBreak(*p))
            p++;
        if (p == end) return true;
        const char* stop = nullptr;
        EMStoreTable<EMMessage>& messages = EMStoreState().messages;
        int32_t kept = messages.count;
        if (!scan.Take(p, end, &stop)) return false;
        // A current file's lines are each followed by one line feed.
        if (messages.count > kept) scan.Save(messages.items[kept], uint64_t(stop - p) + 1);
        // Each line ends with exactly one line feed, the last one too.
        if (stop == end || *stop != '\n' || (stop + 1 < end && IsLineBreak(stop[1])))
            scan.canonical = false;
        p = stop;
    }
    return true;
}

// The end of the last line break in [text, text + length), or null.
const char* AfterLastBreak(const char* text, int64_t length) {
    for (const char* p = text + length; p > text; p--)
        if (IsLineBreak(p[-1])) return p;
    return nullptr;
}

// Doubles the buffer, to at most `most` bytes; false without memory.
bool Grow(char*& buffer, int64_t& capacity, int64_t most) {
    int64_t grown = capacity * 2 < most ? capacity * 2 : most;
    auto* larger = static_cast<char*>(ZRealloc(buffer, uint64_t(grown)));
    if (!larger) return false;
    buffer = larger;
    capacity = grown;
    return true;
}

// Reads the file through one buffer of a hundred KiB or so that stays in the
// cache: a mapping's pages each cost a table walk the first time they are
// touched, and the walk then waits on most of them. Each piece ends after
// its last line break, so no line is split; a line longer than the buffer
// grows it. False when a read failed.
bool ScanFile(ZFile& file, uint64_t size, int32_t pieceBytes, IndexScan& scan) {
    int64_t capacity = int64_t(size < uint64_t(pieceBytes) ? size : pieceBytes);
    auto* buffer = static_cast<char*>(ZMalloc(uint64_t(capacity)));
    if (!buffer) return false;
    int64_t left = int64_t(size);
    int64_t held = 0; // the start of a line not read to its end
    bool ok = true;
    while (left > 0) {
        if (held == capacity && !Grow(buffer, capacity, held + left)) {
            ok = false;
            break;
        }
        int64_t want = capacity - held < left ? capacity - held : left;
        int32_t got = file.ReadInto(buffer + held, int32_t(want));
        if (got < 0) {
            ok = false;
            break;
        }
        left = got < want ? 0 : left - got; // a shorter file ends here
        int64_t filled = held + got;
        const char* end = left == 0 ? buffer + filled : AfterLastBreak(buffer + held, got);
        if (!end) {
            held = filled;
            continue;
        }
        if (end > buffer && !ScanLines(buffer, end, scan)) break;
        held = buffer + filled - end;
        memmove(buffer, end, size_t(held));
    }
    ZFree(buffer);
    return ok;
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

// Room by a generous guess: slots are built only when used, so the spare
// ones cost address space, not memory. The saved lines too when the file
// is to be adopted.
void Prepare(IndexScan& scan, uint64_t size, bool adopt) {
    EMStoreState().demoMailIds.Reset(); // of this load only
    uint64_t guess = size / kShortestLikelyLine + 16;
    int32_t room = int32_t(guess < kEMMaxMessages ? guess : kEMMaxMessages);
    EMStore::ReserveMessages(room);
    if (!adopt) return;
    EMSavedIndex& saved = EMStoreState().savedIndex;
    saved.Reset();
    if (saved.Reserve(room)) scan.saved = &saved;
}

EMIndexLoad Conclude(IndexScan& scan, ZString* reason, bool* isCurrent, ZFile* adoptFrom) {
    *reason = scan.reason;
    *isCurrent = !scan.damaged && scan.notKept == 0 && scan.canonical;
    if (adoptFrom) Adopt(scan, *isCurrent, adoptFrom);
    if (scan.receiptsUnkept) EMRecoverSentReceipts();
    return scan.damaged ? kEMIndexDamaged : kEMIndexLoaded;
}

} // namespace

EMIndexLoad EMLoadIndexText(const char* text, uint64_t size, ZString* reason, bool* isCurrent) {
    *isCurrent = size == 0;
    if (size == 0) return kEMIndexLoaded;
    IndexScan scan(size);
    Prepare(scan, size, false);
    ScanLines(text, text + size, scan);
    return Conclude(scan, reason, isCurrent, nullptr);
}

EMIndexLoad EMLoadIndexPieces(ZFile& file, uint64_t size, int32_t pieceBytes, ZString* reason,
                              bool* isCurrent) {
    *isCurrent = size == 0;
    if (size == 0) return kEMIndexLoaded;
    IndexScan scan(size);
    Prepare(scan, size, true);
    if (!ScanFile(file, size, pieceBytes < 1 ? 1 : pieceBytes, scan)) scan.Damaged("unreadable");
    return Conclude(scan, reason, isCurrent, &file);
}

EMIndexLoad EMLoadIndexFile(ZString* reason, bool* isCurrent) {
    bool current = false;
    ZString path;
    ZPath::Join(path, EMStoreState().dataRoot, ZString::FromCString(kEMIndexFileName));
    ZString why;
    EMIndexLoad result = kEMIndexDamaged;
    ZFileStat st;
    ZFile file;
    if (!ZFileSystem::Exists(path.CStr())) {
        result = kEMIndexMissing;
    } else if (!ZSysStat(path.CStr(), &st) || !st.isFile) {
        why = ZString::FromCString("not a readable file");
    } else if (st.size == 0) {
        result = kEMIndexLoaded;
        current = true;
    } else if (st.size > EMStoreState().indexLimit) {
        why = ZString::FromCString("file too large");
    } else if (!file.OpenRead(path.CStr())) {
        why = ZString::FromCString("unreadable");
    } else {
        result = EMLoadIndexPieces(file, st.size, kEMIndexReadPiece, &why, &current);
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
