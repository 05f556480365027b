// Regex search over ~50 MB of generated mail bodies, the way the mail store
// asks ("does this body match anywhere?"), against PCRE2 without and with
// JIT and against RE2. Also the worst case of a pathological pattern on one
// 64 KiB body, where our step budget and PCRE2's match limit end the work.
// The corpus is built before any timing starts. PCRE2 compiles in UTF mode
// (for the caseless case) but skips its whole-subject UTF check on each call,
// as a caller holding already-validated text would.
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Must come before the header: it makes pcre2_compile and the other generic names stand for the
// 8-bit library's functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include "ZBenchRatio.h"
#include "ZRegex.h"

namespace {

// Built once, on the first call, then shared, so the engines search the same bytes. The fixed seed
// repeats the corpus from run to run.
const std::vector<std::string>& Bodies() {
    static const std::vector<std::string> bodies = [] {
        static const char* kWords[] = {
            "the",      "meeting",  "tomorrow", "please",   "find",   "attached", "report",
            "regards",  "team",     "project",  "schedule", "update", "review",   "thanks",
            "office",   "budget",   "quarter",  "会议",     "报告",   "附件",     "谢谢",
            "customer", "delivery", "shipment", "account",  "order",  "release",  "notes",
            "draft",    "Subject:", "From:",    "To:",      "Re:",    "Fwd:",     "-",
            ">",        "2026",     "Invoice",  "URGENT",   "pass",   "word",     "verify",
            "your",     "details",  "below"};
        std::mt19937 rng(20261214);
        std::vector<std::string> out;
        size_t total = 0;
        // The shift binds before the comparison, so the goal is 52,428,800 bytes; the last body
        // may carry the total past it.
        while (total < 50u << 20) {
            std::string body;
            size_t size = 2048 + rng() % 8192;
            int column = 0;
            while (body.size() < size) {
                // Of 1,000 values, 0 adds an address, 1 a URL, and 2 adds "invoice" one time in
                // 20, about once in 20,000 pieces. The rest, including the other 2s, add a listed
                // word, so hits for the literal are rare.
                uint32_t r = rng() % 1000;
                if (r < 1)
                    body += "user" + std::to_string(rng() % 900) + ".name@example" +
                            std::to_string(rng() % 9) + ".com";
                else if (r < 2)
                    body += "https://www.example.org/path/" + std::to_string(rng() % 10000) +
                            "?id=" + std::to_string(rng());
                else if (r == 2 && rng() % 20 == 0)
                    body += "invoice";
                else
                    body += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
                // Counts eight columns per piece whatever its length: the ninth brings it to 72
                // and breaks the line.
                column += 8;
                if (column > 70) {
                    body += "\r\n";
                    column = 0;
                } else {
                    body += ' ';
                }
            }
            total += body.size();
            out.push_back(std::move(body));
        }
        return out;
    }();
    return bodies;
}

struct Pattern {
    const char* name;
    const char* text;
    bool ignoreCase;
};

// In the caseless case "Invoice" and "URGENT" from the word list match, while "password" does not
// occur, as a separator follows "pass". The literal is case-sensitive and passes over "Invoice".
const Pattern kPatterns[] = {
    {"Literal", "invoice", false},
    {"CaselessAlternation", "urgent|invoice|password|verify your account", true},
    {"Address", "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", false},
    {"Url", "https?://[A-Za-z0-9.-]+(?:/[A-Za-z0-9._~%/?#&=+-]*)?", false},
};

// The matches counter comes from the last pass, so engines that agree on a pattern show the same
// number. The byte rate counts whole bodies, though a search may end at its first match.
void Report(benchmark::State& state, int64_t matches) {
    int64_t bytes = 0;
    for (const std::string& b : Bodies())
        bytes += int64_t(b.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["matches"] = double(matches);
}

void Ours(benchmark::State& state, const Pattern& p) {
    ZRegex re;
    if (!re.Compile(p.text, p.ignoreCase ? ZRegex::kIgnoreCase : 0)) state.SkipWithError("compile");
    int64_t matches = 0;
    for (auto _ : state) {
        // Reset per pass, or the count would grow with the number of iterations.
        matches = 0;
        for (const std::string& b : Bodies())
            matches += re.Search(b.data(), int32_t(b.size()), 0, nullptr);
    }
    Report(state, matches);
}

void Pcre2(benchmark::State& state, const Pattern& p, bool jit) {
    int error;
    PCRE2_SIZE offset;
    uint32_t options = PCRE2_UTF | (p.ignoreCase ? PCRE2_CASELESS : 0);
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.text), PCRE2_ZERO_TERMINATED,
                                   options, &error, &offset, nullptr);
    // Once JIT code exists pcre2_match uses it by itself, so the same loop below measures both
    // variants.
    if (jit) pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        // A match returns zero or more and a failure a negative code, so the comparison adds 1 or
        // 0 per body.
        for (const std::string& b : Bodies())
            matches += pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(b.data()), b.size(), 0,
                                   PCRE2_NO_UTF_CHECK, md, nullptr) >= 0;
    }
    pcre2_match_data_free(md);
    pcre2_code_free(re);
    Report(state, matches);
}

void Re2(benchmark::State& state, const Pattern& p) {
    RE2::Options options;
    options.set_case_sensitive(!p.ignoreCase);
    RE2 re(p.text, options);
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& b : Bodies())
            matches += RE2::PartialMatch(b, re);
    }
    Report(state, matches);
}

// A backtracking blow-up on one body: both engines stop on their limits.
const char kPathological[] = "^(a|aa)*\\1[0-9]";

// The pattern can split a run of a's in many ways: four of them already in five, from 1+1+1+1 to
// 2+2. The body holds no digit, so [0-9] fails after each split and the engine backtracks into the
// next. RE2 has no backreferences and cannot take this pattern.
void WorstOurs(benchmark::State& state) {
    std::string body(65536, 'a');
    ZRegex re;
    re.Compile(kPathological, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Search(body.c_str(), 0));
    state.counters["error"] = re.ErrorCode();
}

void WorstPcre2(benchmark::State& state) {
    std::string body(65536, 'a');
    int error;
    PCRE2_SIZE offset;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPathological),
                                   PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    int rc = 0;
    for (auto _ : state)
        rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(body.data()), body.size(), 0, 0, md,
                         nullptr);
    // Result of the last search, a negative code when the match limit stops it.
    state.counters["error"] = rc;
    pcre2_match_data_free(md);
    pcre2_code_free(re);
}

// Building the corpus first keeps its cost out of the timings. Our engine is registered three
// times per pattern, since each peer needs a partner whose name differs just in the last part;
// with the pathological pair that makes 4 * 6 + 2 = 26 benchmarks.
int Register() {
    Bodies();
    for (const Pattern& p : kPatterns) {
        std::string n = p.name;
        benchmark::RegisterBenchmark((n + "/pcre2/ours").c_str(), Ours, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/pcre2/peer").c_str(), Pcre2, p, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/pcre2jit/ours").c_str(), Ours, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/pcre2jit/peer").c_str(), Pcre2, p, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/re2/ours").c_str(), Ours, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "/re2/peer").c_str(), Re2, p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Pathological64K/pcre2/ours", WorstOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pathological64K/pcre2/peer", WorstPcre2)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

// Initialising this constant runs Register() before main, so the benchmarks exist by the time main
// looks for them.
const int kRegistered = Register();

} // namespace

ZBENCH_RATIO_MAIN()
