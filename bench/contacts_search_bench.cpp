// The address book's search ("em.contacts" with a keyword) over 2,000
// contacts: a pasted text of 10,000 bytes against an everyday keyword of 6.
// Its peer is the same search with the short keyword, so the ratio says
// what a long keyword costs beyond an ordinary one: a keyword longer than
// every field is refused by the fields' lengths, and is prepared once per
// search, not once per field.
#include "EMStore.h"
#include "ZBenchRatio.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kContacts = 2000;

const char* const kFamilies[] = {"Nguyen",  "Schmidt", "Kowalski", "Li",    "Sørensen",
                                 "Иванова", "Garcia",  "王",       "Smith", "Tanaka"};
const char* const kCompanies[] = {"Acme Research", "Northwind", "Contoso Logistics", "华星科技",
                                  "Stadtwerke Süd"};
const char* const kDepartments[] = {"Sales", "Engineering", "Support", "研发中心", "Einkauf"};

std::string CardsText(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; i++) {
        std::string family = kFamilies[i % 10];
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kim " + family + " " + std::to_string(i) +
                "\r\nEMAIL:kim" + std::to_string(i) + "@mail" + std::to_string(i % 17) +
                ".test\r\nORG:" + kCompanies[i % 5] + ";" + kDepartments[i % 5] +
                "\r\nEND:VCARD\r\n";
    }
    return text;
}

// A pasted paragraph, repeated to the length asked for.
std::string Pasted(size_t length) {
    const std::string paragraph = "Quarterly synergy report for the sales team, status of the "
                                  "kiosk roll-out and the session notes from Tuesday. ";
    std::string text;
    while (text.size() < length)
        text += paragraph;
    text.resize(length);
    return text;
}

struct Book {
    std::string folder;
    Book() {
        char tmpl[] = "/tmp/contacts-bench-XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "";
        if (folder.empty() || !EMStore::Init(folder.c_str())) {
            fprintf(stderr, "the store did not open\n");
            exit(1);
        }
        // An import takes at most 256 new cards.
        for (int first = 0; first < kContacts; first += 256)
            EMStore::ImportContactsVCard(CardsText(first, std::min(256, kContacts - first)).c_str(),
                                         nullptr);
    }
    void Close() {
        EMStore::Shutdown();
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
};

Book& TheBook() {
    static Book book;
    return book;
}

void BM_Search(benchmark::State& state, std::string keyword) {
    TheBook();
    if (EMStore::GetContactCount() < kContacts) state.SkipWithError("the book is not filled");
    size_t bytes = 0;
    for (auto _ : state) {
        ZString out;
        EMStore::GetContactsJson(out, nullptr, keyword.c_str());
        bytes += size_t(out.Length());
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["keywordBytes"] = double(keyword.size());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // "nguyen" lists a tenth of the book; the pasted texts list nothing.
    for (size_t length : {size_t(10000), size_t(100000)}) {
        std::string name = "ContactsSearch/" + std::to_string(length) + "-byte";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_Search, Pasted(length))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), BM_Search, std::string("nguyen"))
            ->Unit(benchmark::kMillisecond);
    }
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    TheBook().Close();
    return 0;
}
