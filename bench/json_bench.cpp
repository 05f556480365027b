// JSON parsing of a mail-index-like file (one object per line), ours against
// RapidJSON and simdjson (DOM parse; On-Demand for the one-field lookup) in
// the same run. simdjson reads padded copies of the lines made before timing.
#include "ZAlloc.h"
#include "ZBenchRatio.h"
#include "ZJson.h"
#include "ZString.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>
#include <string>
#include <vector>

namespace {

// Each benchmark takes its lines before the timed loop, so no first
// repetition pays for making them.
const std::vector<std::string>& IndexLines() {
    // The initialiser runs once, on the first call, and later calls return the same vector.
    static std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 50000; i++) {
            v.push_back("{\"id\":\"msg-" + std::to_string(i) + "\",\"acc\":\"acc-" +
                        std::to_string(i % 3) + "\",\"folder\":\"INBOX\",\"from\":\"Sender " +
                        std::to_string(i) + " <sender" + std::to_string(i) +
                        "@example.com>\",\"subject\":\"Re: quarterly report \\u4e2d\\u6587 #" +
                        std::to_string(i) + "\",\"date\":" + std::to_string(1794043800 + i * 61) +
                        ",\"size\":" + std::to_string(2048 + i % 9000) +
                        ",\"unread\":" + (i % 4 ? "false" : "true") + ",\"tags\":[\"work\",\"t" +
                        std::to_string(i % 7) +
                        "\"],\"snippet\":\"Hello, please find the figures attached.\"}");
        }
        return v;
    }();
    return lines;
}

const std::vector<simdjson::padded_string>& PaddedLines() {
    // simdjson may read a little past the end of its input, and padded_string reserves room for
    // that. The order matches IndexLines, so all parsers see the same work.
    static std::vector<simdjson::padded_string> lines = [] {
        std::vector<simdjson::padded_string> v;
        for (const std::string& line : IndexLines())
            v.emplace_back(line);
        return v;
    }();
    return lines;
}

void BM_ZJsonParse(benchmark::State& state) {
    const auto& lines = IndexLines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            ZJsonValue v;
            ZJsonValue::Parse(&v, line.c_str());
            benchmark::DoNotOptimize(v.size);
            // The tree is released by hand for each line, inside the timed loop. RapidJSON's cost
            // likewise includes its destructor.
            ZJsonValue::Free(&v);
        }
    }
    // One item is one line, so the reported rate is lines per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void BM_RapidJsonParse(benchmark::State& state) {
    const auto& lines = IndexLines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // A new document for each line means that its allocations are made and freed each
            // time.
            rapidjson::Document d;
            d.Parse(line.c_str());
            benchmark::DoNotOptimize(d.IsObject());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void BM_SimdJsonParse(benchmark::State& state) {
    const auto& lines = PaddedLines();
    // The parser is kept across lines so that its buffers are reused. An element points into the
    // parser and is valid only until the next parse, so it must not outlive its turn of the loop.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const simdjson::padded_string& line : lines) {
            simdjson::dom::element doc;
            auto error = parser.parse(line).get(doc);
            benchmark::DoNotOptimize(error);
            benchmark::DoNotOptimize(doc.is_object());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void BM_SimdJsonGetString(benchmark::State& state) {
    const auto& lines = PaddedLines();
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        for (const simdjson::padded_string& line : lines) {
            std::string s;
            simdjson::ondemand::document doc;
            std::string_view v;
            // Both calls yield an error code that is zero on success, hence the negations; after a
            // failure the string stays empty. The view points into the parser's buffer, which the
            // next line reuses, so the text is copied out as the other lookups do.
            if (!parser.iterate(line).get(doc) && !doc["subject"].get_string().get(v)) s = v;
            benchmark::DoNotOptimize(s.size());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void BM_ZJsonGetString(benchmark::State& state) {
    const auto& lines = IndexLines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            ZString s;
            // The lookup works straight from the text and the key, with no ZJsonValue built here.
            ZJsonGetString(s, line.c_str(), "subject");
            benchmark::DoNotOptimize(s.Length());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void BM_RapidJsonGetString(benchmark::State& state) {
    const auto& lines = IndexLines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            rapidjson::Document d;
            // RapidJSON builds the whole tree before the member can be looked up, so this side
            // pays for a full parse as well as the search.
            d.Parse(line.c_str());
            std::string s;
            if (d.IsObject()) {
                // FindMember reports a missing key through MemberEnd, whereas operator[] would
                // assert. The type is checked before GetString for the same reason, and the
                // explicit length keeps any embedded zero characters.
                auto it = d.FindMember("subject");
                if (it != d.MemberEnd() && it->value.IsString())
                    s.assign(it->value.GetString(), it->value.GetStringLength());
            }
            benchmark::DoNotOptimize(s.size());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

// Our parse is registered twice under different names, so that each peer has a partner with the
// same prefix, measured in the same run.
BENCHMARK(BM_ZJsonParse)->Name("Parse/rapidjson/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse)->Name("Parse/rapidjson/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZJsonParse)->Name("Parse/simdjson/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdJsonParse)->Name("Parse/simdjson/peer")->Unit(benchmark::kMillisecond);
// The lookups are paired in the same way: one function of ours is registered once for each peer.
BENCHMARK(BM_ZJsonGetString)->Name("GetString/rapidjson/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonGetString)->Name("GetString/rapidjson/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZJsonGetString)->Name("GetString/simdjson/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdJsonGetString)->Name("GetString/simdjson/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
