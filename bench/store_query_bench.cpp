// Message list queries over the 50,000-message root of the start-up
// benchmark, against SQLite holding the same rows in memory (read from the
// same index file), without an index on the sort columns, answering the
// same filter, order and LIMIT through prepared statements: an "INBOX"
// page of 50 at the start and near the end, the same with threads folded,
// and subject (Latin and Chinese) and sender keyword searches. SQLite folds
// threads by the subject key alone (a window over a precomputed key column)
// and counts them with a grouped join; ours also joins threads by threadId.
//
// The keyword test itself, over the texts a search of every field reads
// first (subject, sender name and address, To, snippet) of all 50,000
// messages: ours, which folds Unicode letter case, against the search it
// replaced, which folded A-Z alone (kept here as it was), so that the cost
// of the folding shows in one run ("Caseless/<keyword>").
#include "EMMimeReader.h"
#include "EMStore.h"
#include "ZAscii.h"
#include "ZBenchRatio.h"
#include "ZBenchStoreRoot.h"
#include "ZCaselessFind.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

const char kOrder[] = " ORDER BY isPinned DESC, dateSec DESC, seq ";
const char kPage[] = " LIMIT 50 OFFSET ?1";

void Check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    exit(1);
}

void BindValue(sqlite3_stmt* s, int at, const rapidjson::Value& v) {
    if (v.IsString())
        sqlite3_bind_text(s, at, v.GetString(), int(v.GetStringLength()), SQLITE_TRANSIENT);
    else if (v.IsBool())
        sqlite3_bind_int(s, at, v.GetBool());
    else if (v.IsInt64())
        sqlite3_bind_int64(s, at, v.GetInt64());
    else
        sqlite3_bind_int64(s, at, int64_t(v.GetUint64()));
}

// One column per member of the index lines, in their order, after the
// table order and the thread key.
void CreateTable(sqlite3* d, const rapidjson::Document& first, sqlite3_stmt** insert) {
    std::string create = "CREATE TABLE messages(seq INTEGER PRIMARY KEY, threadKey";
    std::string values = "INSERT INTO messages VALUES(?,?";
    for (auto m = first.MemberBegin(); m != first.MemberEnd(); ++m) {
        create += std::string(",") + m->name.GetString();
        values += ",?";
    }
    Check(sqlite3_exec(d, (create + ")").c_str(), nullptr, nullptr, nullptr), d, "create");
    Check(sqlite3_prepare_v2(d, (values + ")").c_str(), -1, insert, nullptr), d, "insert");
}

sqlite3* PeerDb() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        Check(sqlite3_open(":memory:", &d), d, "open");
        Check(sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr), d, "begin");
        sqlite3_stmt* s = nullptr;
        std::ifstream in(BenchStoreRoot() + "/mail_index.jsonl", std::ios::binary);
        std::string line;
        for (int64_t seq = 0; std::getline(in, line); seq++) {
            rapidjson::Document row;
            row.Parse(line.c_str());
            if (!s) CreateTable(d, row, &s);
            sqlite3_bind_int64(s, 1, seq);
            ZString key = EMMime::NormalizeSubject(row["subject"].GetString());
            sqlite3_bind_text(s, 2, key.CStr(), key.Length(), SQLITE_TRANSIENT);
            int at = 3;
            for (auto m = row.MemberBegin(); m != row.MemberEnd(); ++m)
                BindValue(s, at++, m->value);
            Check(sqlite3_step(s), d, "step");
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        Check(sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr), d, "commit");
        return d;
    }();
    return db;
}

void OpenStore() {
    static bool open = [] { return EMStore::Init(BenchStoreRoot().c_str()); }();
    if (!open) {
        fprintf(stderr, "the store did not open\n");
        exit(1);
    }
}

// Every column of every row, as a program showing the page reads them.
size_t RunPeer(sqlite3_stmt* s, int offset) {
    sqlite3_bind_int(s, 1, offset);
    size_t seen = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); c++)
            seen += size_t(sqlite3_column_bytes(s, c)) + size_t(sqlite3_column_int64(s, c));
    }
    sqlite3_reset(s);
    return seen;
}

sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(PeerDb(), sql.c_str(), -1, &s, nullptr), PeerDb(), sql.c_str());
    return s;
}

std::string Select(const char* where) {
    return std::string("SELECT * FROM messages WHERE ") + where + kOrder + kPage;
}

std::string SelectThreads() {
    return std::string("WITH counts AS (SELECT threadKey AS k, COUNT(*) AS n FROM messages "
                       "WHERE folderId NOT IN ('TRASH','SPAM') GROUP BY threadKey), "
                       "ranked AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY threadKey") +
           kOrder +
           ") AS rn FROM messages WHERE folderId = 'INBOX') "
           "SELECT ranked.*, COALESCE(counts.n, 1) FROM ranked LEFT JOIN counts "
           "ON counts.k = ranked.threadKey WHERE rn = 1" +
           kOrder + kPage;
}

struct Case {
    const char* name;
    bool threads;
    const char* keyword;
    const char* scope;
    std::string sql;
};

// How many entries the query has in all, so that "near the end" is the
// last page of 50.
int32_t EntryCount(const EMMessageQuery& q) {
    EMMessageQuery all = q;
    all.limit = all.offset = 0;
    ZString out;
    EMStore::QueryMessagesJson(out, all);
    int32_t items = 0;
    for (const char* p = out.CStr(); (p = strstr(p, "{\"id\":")); p++)
        items++;
    return items;
}

EMMessageQuery QueryFor(const Case& c) {
    EMMessageQuery q;
    q.folderId = ZString::FromCString("INBOX");
    q.sortBy = ZString::FromCString("DATE_DESC");
    q.groupByThread = c.threads;
    q.searchKeyword = ZString::FromCString(c.keyword);
    q.searchScope = ZString::FromCString(c.scope);
    q.limit = 50;
    return q;
}

int32_t OffsetFor(const Case& c, bool last) {
    if (!last) return 0;
    int32_t n = EntryCount(QueryFor(c));
    return n > 50 ? n - 50 : 0;
}

void BM_Ours(benchmark::State& state, const Case& c, bool last) {
    OpenStore();
    EMMessageQuery q = QueryFor(c);
    q.offset = OffsetFor(c, last);
    size_t bytes = 0;
    for (auto _ : state) {
        ZString out;
        EMStore::QueryMessagesJson(out, q);
        bytes += size_t(out.Length());
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["offset"] = q.offset;
}

void BM_Peer(benchmark::State& state, const Case& c, bool last) {
    OpenStore();
    int32_t offset = OffsetFor(c, last);
    sqlite3_stmt* s = Prepare(c.sql);
    size_t seen = 0;
    for (auto _ : state)
        seen += RunPeer(s, offset);
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(seen);
    state.counters["offset"] = offset;
}

const Case kCases[] = {
    {"InboxPage", false, "", "ALL", Select("folderId = 'INBOX'")},
    {"InboxThreads", true, "", "ALL", SelectThreads()},
    {"SubjectSearch", false, "migration", "SUBJECT",
     Select("folderId = 'INBOX' AND subject LIKE '%migration%'")},
    {"SenderSearch", false, "user12", "FROM",
     Select("folderId = 'INBOX' AND (fromName LIKE '%user12%' OR fromAddr LIKE '%user12%')")},
    {"SubjectSearchChinese", false, "迁移", "SUBJECT",
     Select("folderId = 'INBOX' AND subject LIKE '%迁移%'")},
};

// The texts of every message that a search of all fields tries before the
// body, as the index file holds them.
const std::vector<std::string>& SearchedTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        std::ifstream in(BenchStoreRoot() + "/mail_index.jsonl", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            rapidjson::Document row;
            row.Parse(line.c_str());
            for (const char* field : {"subject", "fromName", "fromAddr", "toList", "snippet"})
                out.emplace_back(row[field].GetString(), row[field].GetStringLength());
        }
        return out;
    }();
    return texts;
}

// The same texts as Russian mail has them: each ASCII letter written as a
// Cyrillic one (two bytes, most sharing one lead byte), the rest as it is.
const std::vector<std::string>& CyrillicTexts() {
    static const std::vector<std::string> texts = [] {
        static const char* const kLower[26] = {"а", "б", "ц", "д", "е", "ф", "г", "х", "и",
                                               "й", "к", "л", "м", "н", "о", "п", "я", "р",
                                               "с", "т", "у", "в", "ш", "ж", "ы", "з"};
        static const char* const kUpper[26] = {"А", "Б", "Ц", "Д", "Е", "Ф", "Г", "Х", "И",
                                               "Й", "К", "Л", "М", "Н", "О", "П", "Я", "Р",
                                               "С", "Т", "У", "В", "Ш", "Ж", "Ы", "З"};
        std::vector<std::string> out;
        for (const std::string& t : SearchedTexts()) {
            std::string c;
            for (char ch : t)
                if (ch >= 'a' && ch <= 'z')
                    c += kLower[ch - 'a'];
                else if (ch >= 'A' && ch <= 'Z')
                    c += kUpper[ch - 'A'];
                else
                    c += ch;
            out.push_back(std::move(c));
        }
        return out;
    }();
    return texts;
}

// The search before Unicode folding, as it was: the first byte in either
// ASCII case, eight bytes at a time, then the rest compared with A-Z folded.
namespace ascii_before {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

int32_t NextEither(const char* text, int32_t at, int32_t end, uint8_t a, uint8_t b) {
    uint64_t aa = a * kOnes, bb = b * kOnes;
    for (; at + 8 <= end; at += 8) {
        uint64_t v;
        memcpy(&v, text + at, 8);
        uint64_t x = v ^ aa, y = v ^ bb;
        uint64_t hits = ((x - kOnes) & ~x & kHighs) | ((y - kOnes) & ~y & kHighs);
        if (hits) return at + __builtin_ctzll(hits) / 8;
    }
    for (; at < end; at++)
        if (uint8_t(text[at]) == a || uint8_t(text[at]) == b) return at;
    return -1;
}

// Called as the store called it, from another unit: never inlined.
__attribute__((noinline)) int32_t Find(const char* text, int32_t length, const char* needle,
                                       int32_t needleLength) {
    if (needleLength <= 0) return 0;
    uint8_t lower = uint8_t(ZAscii::Lower(needle[0])), upper = uint8_t(ZAscii::Upper(needle[0]));
    int32_t last = length - needleLength + 1;
    for (int32_t at = 0; at < last; at++) {
        at = NextEither(text, at, last, lower, upper);
        if (at < 0) return -1;
        if (ZAscii::EqualNoCase(text + at + 1, needle + 1, needleLength - 1)) return at;
    }
    return -1;
}

} // namespace ascii_before

void BM_Caseless(benchmark::State& state, const char* keyword, bool ours) {
    bool cyrillic = uint8_t(keyword[0]) == 0xD0 || uint8_t(keyword[0]) == 0xD1;
    const std::vector<std::string>& texts = cyrillic ? CyrillicTexts() : SearchedTexts();
    ZCaselessNeedle needle;
    needle.Init(keyword, int32_t(strlen(keyword)));
    int32_t length = int32_t(strlen(keyword));
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& t : texts) {
            int32_t at = ours ? needle.FindIn(t.data(), int32_t(t.size()))
                              : ascii_before::Find(t.data(), int32_t(t.size()), keyword, length);
            found += at >= 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["texts"] = double(texts.size());
    state.counters["found"] = double(found);
}

// ASCII without the letters that also fold from outside ASCII, ASCII with
// one ("s": long s), Chinese, Latin with a letter that folds, Cyrillic
// keywords over the Cyrillic texts ("отчёт" found nowhere, "мигратион" as they
// write "migration"), and keywords whose first letter folds from outside
// ASCII too ("s" from the long s, "k" from the Kelvin sign), s being the
// commonest first letter of English words ("server" found in many texts,
// the others in none).
const char* const kCaselessKeywords[] = {"migration",    "User12",  "迁移",  "Änderung", "отчёт",
                                         "мигратион",    "synergy", "kiosk", "status",   "session",
                                         "sales report", "straße",  "server"};

void Register() {
    for (const char* keyword : kCaselessKeywords)
        for (bool ours : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("Caseless/") + keyword + (ours ? "/ours" : "/peer")).c_str(),
                BM_Caseless, keyword, ours)
                ->Unit(benchmark::kMillisecond);
    for (const Case& c : kCases) {
        for (bool last : {false, true}) {
            if (last && c.keyword[0]) continue; // searches: the first page
            std::string at = last ? "/last" : "/first";
            benchmark::RegisterBenchmark((std::string(c.name) + at + "/ours").c_str(), BM_Ours, c,
                                         last)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(c.name) + at + "/peer").c_str(), BM_Peer, c,
                                         last)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register();
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    EMStore::Shutdown();
    RemoveBenchStoreRoot();
    return 0;
}
