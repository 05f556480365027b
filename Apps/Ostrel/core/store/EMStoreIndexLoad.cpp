// Reading "mail_index.jsonl": the whole file at once, one walk per line.
#include "EMIndexLine.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZFileSystem.h"
#include "ZMappedFile.h"
#include "ZPath.h"
#include "ZSysFile.h"

#include <cstring>

namespace {

int64_t CountLines(const char* p, const char* end) {
    int64_t n = 1;
    while ((p = static_cast<const char*>(memchr(p, '\n', size_t(end - p)))) != nullptr) {
        n++;
        p++;
    }
    return n;
}

const char* LineEnd(const char* p, const char* end) {
    while (p < end && *p != '\n' && *p != '\r')
        p++;
    return p;
}

struct IndexScan {
    EMIndexLineReader reader;
    bool damaged = false;
    ZString reason;

    void Damaged(const char* why) {
        if (!damaged) reason = ZString::FromCString(why);
        damaged = true;
    }

    // One line into the table; false once the table is full and the line
    // would have been kept.
    bool Take(const char* line, int32_t length) {
        EMStoreTable<EMMessage>& table = EMStoreState().messages;
        if (table.IsFull()) {
            EMMessage probe;
            if (reader.Read(line, length, &probe) != EMIndexLineReader::kKept) return true;
            Damaged("more messages than the store can hold");
            return false;
        }
        EMMessage* slot = table.Append();
        if (!slot) {
            Damaged("out of memory");
            return false;
        }
        EMIndexLineReader::Result r = reader.Read(line, length, slot);
        if (r == EMIndexLineReader::kKept) return true;
        if (r == EMIndexLineReader::kInvalid) Damaged("a line is not a JSON object");
        table.RemoveAt(table.count - 1);
        return true;
    }
};

void ScanLines(const char* p, const char* end, IndexScan& scan) {
    while (p < end) {
        while (p < end && (*p == '\n' || *p == '\r'))
            p++;
        const char* stop = LineEnd(p, end);
        if (stop > p && !scan.Take(p, int32_t(stop - p))) return;
        p = stop;
    }
}

} // namespace

EMIndexLoad EMLoadIndexFile(ZString* reason) {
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
    } else if (st.size > kEMMaxIndexBytes) {
        why = ZString::FromCString("file too large");
    } else if (!map.Open(path.CStr())) {
        why = ZString::FromCString("unreadable");
    } else {
        const char* p = reinterpret_cast<const char*>(map.view);
        const char* end = p + map.size;
        int64_t lines = CountLines(p, end);
        EMStore::ReserveMessages(int32_t(lines < kEMMaxMessages ? lines : kEMMaxMessages));
        IndexScan scan;
        ScanLines(p, end, scan);
        result = scan.damaged ? kEMIndexDamaged : kEMIndexLoaded;
        why = scan.reason;
    }
    if (reason) *reason = why;
    return result;
}

namespace EMStore {

bool LoadMessageIndex() {
    return EMLoadIndexFile(nullptr) != kEMIndexMissing;
}

} // namespace EMStore
