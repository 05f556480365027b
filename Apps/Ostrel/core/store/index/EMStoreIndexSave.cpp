// Writing "mail_index.jsonl": every message but the demo ones, one line
// each. Lines whose message still holds the values they were written from
// are copied from the file the last save left (kept open); the others are
// written afresh through one small buffer. When nothing differs the file is
// left alone.
#include "EMIndexLine.h"
#include "EMSavedIndex.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZAtomicFileWriter.h"
#include "ZPath.h"

namespace {

// The buffer of fresh lines goes out once it holds this much.
constexpr int32_t kFlushAt = 256 << 10;

void SetError(ZString* error, const char* text) {
    if (error) *error = ZString::FromCString(text);
}

bool Indexed(const EMMessage& m) {
    return !m.id.IsEmpty() && !EMStore::IsDemoMessageId(m.id.CStr());
}

// The new file as a sequence of copied runs of the old file and fresh
// bytes; nothing is written until the first difference, so an unchanged
// index never touches the disk.
class IndexWriter {
public:
    IndexWriter(const ZString& path, EMSavedIndex& saved, uint64_t limit)
        : m_path(path), m_saved(saved), m_fresh(kFlushAt + 4096), m_limit(limit) {}

    // The file has grown past what the store reads back: nothing is
    // committed, the last saved file stays.
    bool OverLimit() const { return m_length > m_limit; }

    bool Copy(uint64_t start, uint64_t end) {
        if (m_runEnd == start && m_runEnd > m_runStart) {
            m_runEnd = end;
        } else {
            if (!FlushRun() || !FlushFresh()) return false;
            m_runStart = start;
            m_runEnd = end;
        }
        m_length += end - start;
        return true;
    }

    // Returns the line's length, or -1 when memory or the disk failed.
    int64_t Fresh(const EMMessage& m) {
        if (!FlushRun()) return -1;
        int32_t before = m_fresh.Length();
        if (!EMAppendIndexLine(m_fresh, m)) return -1;
        int64_t length = m_fresh.Length() - before;
        m_length += uint64_t(length);
        if (m_fresh.Length() >= kFlushAt && !FlushFresh()) return -1;
        return length;
    }

    uint64_t Length() const { return m_length; }

    // Unchanged: one run over the whole old file and nothing else.
    bool Finish(bool* written) {
        *written = false;
        uint64_t oldSize = m_saved.IsUsable() ? uint64_t(m_saved.File().Size()) : 0;
        if (!m_writer.IsWriting() && m_fresh.Length() == 0 && m_saved.IsUsable() &&
            ((m_runStart == 0 && m_runEnd == oldSize && oldSize == m_length) ||
             (m_length == 0 && oldSize == 0)))
            return true;
        if (!FlushRun() || !FlushFresh() || !Start()) return false;
        *written = true;
        return m_writer.Commit(&m_saved.File());
    }

private:
    bool Start() { return m_writer.IsWriting() || m_writer.Begin(m_path.CStr(), false); }
    bool FlushRun() {
        if (m_runEnd <= m_runStart) return true;
        bool ok = Start() && m_writer.CopyFrom(m_saved.File(), m_runStart, m_runEnd - m_runStart);
        m_runStart = m_runEnd = 0;
        return ok;
    }
    bool FlushFresh() {
        if (m_fresh.Length() == 0) return true;
        bool ok = Start() && m_writer.Write(m_fresh.Raw(), uint64_t(m_fresh.Length()));
        m_fresh.Clear();
        return ok;
    }

    const ZString& m_path;
    EMSavedIndex& m_saved;
    ZAtomicFileWriter m_writer;
    EMTextSink m_fresh;
    uint64_t m_runStart = 0, m_runEnd = 0;
    uint64_t m_length = 0;
    uint64_t m_limit;
};

// Lines may have moved in the saved table: the next save starts afresh.
bool Failed(EMSavedIndex& saved, ZString* error, const char* text) {
    saved.Reset();
    SetError(error, text);
    return false;
}

// The walk waits on memory: the members of a message a few places ahead
// (they lie apart in the record), and its saved line, are fetched early.
constexpr int32_t kAhead = 12;

// Every cache line of [from, to).
void PrefetchSpan(const void* from, const void* to) {
    for (const char* p = static_cast<const char*>(from); p < to; p += 64)
        __builtin_prefetch(p);
}

void Prefetch(const EMMessage& m) {
    PrefetchSpan(&m, &m.dmarcStatus + 1);
    __builtin_prefetch(&m.attachmentCount);
    __builtin_prefetch(&m.calendarEventId);
}

// A new line would land on a saved line not yet read: the unread lines
// move up, with spare room for more new lines before them.
bool MakeRoom(EMSavedIndex& saved, int32_t& next, int32_t& oldCount) {
    int32_t gap = 16 + (oldCount - next) / 8;
    int32_t count = saved.Count();
    if (!saved.Reserve(count + gap)) return false;
    for (int32_t i = count - 1; i >= next; i--)
        saved.Line(i + gap) = std::move(saved.Line(i));
    saved.SetCount(count + gap);
    next += gap;
    oldCount += gap;
    return true;
}

// Walks the messages against the saved lines. Saved lines are matched in
// order: the next one, or the one after it (a message removed since); a
// changed message replaces its own line.
// The saved table is rewritten in place behind the walk.
bool WriteIndex(const ZString& path, EMSavedIndex& saved, ZString* error) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t oldCount = saved.IsUsable() ? saved.Count() : 0;
    bool keep = saved.Reserve(messages.count);
    IndexWriter out(path, saved, EMStoreState().indexLimit);
    int32_t next = 0;  // the first saved line not yet read
    uint64_t from = 0; // where that line starts in the old file
    int32_t written = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (i + kAhead < messages.count) Prefetch(messages.items[i + kAhead]);
        if (next + kAhead < oldCount) {
            const EMSavedLine& line = saved.Line(next + kAhead);
            PrefetchSpan(&line, &line + 1);
        }
        int32_t hit = -1;
        // A saved line holds only indexed messages, so a match needs no
        // look at the id's text.
        if (next < oldCount && EMSavedIndex::Holds(saved.Line(next), m)) {
            hit = next;
        } else if (!Indexed(m)) {
            continue;
        } else if (next + 1 < oldCount && EMSavedIndex::Holds(saved.Line(next + 1), m)) {
            from += saved.Line(next).length;
            hit = next + 1;
        }
        if (hit >= 0) {
            uint64_t length = saved.Line(hit).length;
            if (!out.Copy(from, from + length)) return Failed(saved, error, "index: write failed");
            from += length;
            next = hit + 1;
            if (keep && written != hit) saved.Line(written) = std::move(saved.Line(hit));
        } else {
            // The same message (its id block) changed: its saved line goes.
            if (next < oldCount && saved.Line(next).texts[0].CStr() == m.id.CStr()) {
                from += saved.Line(next).length;
                next++;
            }
            int64_t length = out.Fresh(m);
            if (length < 0) return Failed(saved, error, "index: out of memory or write failed");
            if (keep && written >= next && written < oldCount)
                keep = MakeRoom(saved, next, oldCount);
            if (keep) saved.Set(written, m, uint64_t(length));
        }
        written++;
        if (out.OverLimit()) {
            saved.Reset();
            if (error) EMOverLimitError(*error, "index", EMStoreState().indexLimit);
            return false;
        }
    }
    bool changed = false;
    if (!out.Finish(&changed)) return Failed(saved, error, "index: write failed");
    if (!keep) {
        saved.Reset();
        return true;
    }
    if (written < saved.Count()) saved.Truncate(written);
    saved.SetCount(written);
    return true;
}

} // namespace

bool EMBuildIndexText(EMTextSink& sink) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (Indexed(m) && !EMAppendIndexLine(sink, m)) return false;
    }
    return sink.Ensure(0);
}

namespace EMStore {

bool SaveMessageIndex(ZString* error) {
    EMStoreBlock& s = EMStoreState();
    if (s.dataRoot.IsEmpty()) return true;
    if (s.keepIndexFile) {
        SetError(error, "index: the damaged file could not be moved aside; not saving over it");
        return false;
    }
    ZString path;
    ZPath::Join(path, s.dataRoot, ZString::FromCString(kEMIndexFileName));
    return WriteIndex(path, s.savedIndex, error);
}

} // namespace EMStore
