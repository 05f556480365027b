// HPACK header coding, ours against libnghttp2's header codec (the peer) on
// the same request and response lists: encoding a sequence with a fresh
// table, and decoding the Huffman-coded blocks libnghttp2 writes for it.
// Each side pays its own per-block costs: ours allocates the block it
// returns, the peer writes into one buffer kept across blocks (its cheapest
// use) and allocates its own table entries. The blocks differ only where the
// codecs choose differently: the peer Huffman-codes literals and never
// indexes :path, ours writes raw literals and indexes every field it may.
#include "ZBenchRatio.h"
#include "ZHpackDecode.h"
#include "ZHpackEncode.h"

#include <benchmark/benchmark.h>
#include <nghttp2/nghttp2.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using List = std::vector<std::pair<std::string, std::string>>;

// 64 browser-like requests to a few hosts, and their responses.
std::vector<List> Lists(bool responses) {
    // The remainders decide how often a value returns. A path is new in each request, a referer
    // lasts for four requests and the user agent stays the same, so the dynamic table sees both
    // hits and misses.
    std::vector<List> out;
    for (int i = 0; i < 64; i++) {
        std::string n = std::to_string(i);
        if (!responses) {
            // A nonzero remainder picks the first value, so GET is the usual method and the 13
            // multiples of 5 below 64 use POST.
            out.push_back({{":method", i % 5 ? "GET" : "POST"},
                           {":scheme", "https"},
                           {":authority", i % 3 ? "www.example.com" : "static.example.net"},
                           {":path", "/assets/app/" + n + "/bundle.js?v=" + std::to_string(i * 7)},
                           {"user-agent", "Mozilla/5.0 (X11; Linux x86_64) Ostrel/1.0"},
                           {"accept", "text/html,application/xhtml+xml,*/*;q=0.8"},
                           {"accept-language", "zh-CN,zh;q=0.9,en;q=0.8"},
                           {"accept-encoding", "gzip, deflate, br, zstd"},
                           {"cache-control", i % 4 ? "no-cache" : "max-age=0"},
                           {"referer", "https://www.example.com/page/" + std::to_string(i / 4)}});
        } else {
            // Works the same way: the 10 multiples of 7 give 304. The seconds in the date run from
            // 10 to 59, so they keep two digits.
            out.push_back(
                {{":status", i % 7 ? "200" : "304"},
                 {"content-type", i % 2 ? "application/javascript" : "text/html"},
                 {"content-length", std::to_string(1000 + i * 37)},
                 {"date", "Mon, 14 Dec 2026 10:00:" + std::to_string(10 + i % 50) + " GMT"},
                 {"server", "edge"},
                 {"cache-control", "public, max-age=31536000"},
                 {"etag", "\"" + std::to_string(i * 7919) + "-abcdef\""},
                 {"vary", "Accept-Encoding"},
                 {"x-request-id", "req-" + std::to_string(i * 104729)}});
        }
    }
    return out;
}

// Converts the lists before timing starts, so the encoder's measurement holds no string
// conversion.
std::vector<std::vector<ZHttp2Header>> OurLists(const std::vector<List>& lists) {
    std::vector<std::vector<ZHttp2Header>> out;
    for (const List& l : lists) {
        std::vector<ZHttp2Header> h(l.size());
        for (size_t i = 0; i < l.size(); i++) {
            h[i].name = ZString::FromData(l[i].first.data(), int32_t(l[i].first.size()));
            h[i].value = ZString::FromData(l[i].second.data(), int32_t(l[i].second.size()));
        }
        out.push_back(std::move(h));
    }
    return out;
}

// The entries point into the strings of lists and copy nothing, so lists has to outlive them
// unchanged. The const_cast is there because nghttp2_nv declares plain pointers; the deflater just
// reads through them.
std::vector<std::vector<nghttp2_nv>> PeerLists(const std::vector<List>& lists) {
    std::vector<std::vector<nghttp2_nv>> out;
    for (const List& l : lists) {
        std::vector<nghttp2_nv> nv;
        for (const auto& [name, value] : l)
            nv.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                          reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                          value.size(), NGHTTP2_NV_FLAG_NONE});
        out.push_back(std::move(nv));
    }
    return out;
}

// The peer's Huffman-coded blocks of a whole sequence.
std::vector<std::vector<uint8_t>> PeerBlocks(const std::vector<List>& lists) {
    // Replaced on every call. Its pointers lead into the caller's lists and are read during this
    // call alone.
    static std::vector<std::vector<nghttp2_nv>> keep;
    keep = PeerLists(lists);
    // One deflater writes all the blocks, so later ones refer to table entries made by earlier
    // ones. They can be decoded only in this order, starting from an empty table.
    nghttp2_hd_deflater* d = nullptr;
    nghttp2_hd_deflate_new(&d, 4096);
    std::vector<std::vector<uint8_t>> out;
    for (auto& nv : keep) {
        // The bound is the largest size this list can need, so the buffer is big enough; the block
        // is then cut to the bytes written. A negative result, meaning an error, leaves an empty
        // block.
        std::vector<uint8_t> b(nghttp2_hd_deflate_bound(d, nv.data(), nv.size()));
        ssize_t n = nghttp2_hd_deflate_hd(d, b.data(), b.size(), nv.data(), nv.size());
        b.resize(n > 0 ? size_t(n) : 0);
        out.push_back(std::move(b));
    }
    nghttp2_hd_deflate_del(d);
    return out;
}

void EncodeOurs(benchmark::State& state, bool responses) {
    auto lists = OurLists(Lists(responses));
    for (auto _ : state) {
        // A new table per iteration makes each pass start cold and fill the table over the 64
        // blocks. Without it, later passes would find the entries of earlier ones.
        ZHpackTable table;
        for (auto& h : lists) {
            ZBytes block;
            ZHpackEncodeBlock(&table, h.data(), uint32_t(h.size()), &block);
            benchmark::DoNotOptimize(block.Data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lists.size()));
}

void EncodePeer(benchmark::State& state, bool responses) {
    // Needs a name of its own, because nvs points into these strings for the whole benchmark.
    auto lists = Lists(responses);
    auto nvs = PeerLists(lists);
    // Allocated once and overwritten by each block, as the output is not read back.
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        nghttp2_hd_deflater* d = nullptr;
        // Creating and deleting the deflater is inside the timed loop, matching the new table on
        // our side. 4096 bytes is HPACK's default table size.
        nghttp2_hd_deflate_new(&d, 4096);
        for (auto& nv : nvs) {
            ssize_t n =
                nghttp2_hd_deflate_hd(d, buffer.data(), buffer.size(), nv.data(), nv.size());
            benchmark::DoNotOptimize(n);
        }
        nghttp2_hd_deflate_del(d);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nvs.size()));
}

void DecodeOurs(benchmark::State& state, bool responses) {
    // Both decoders get blocks from the peer's encoder, so they read the same bytes.
    auto blocks = PeerBlocks(Lists(responses));
    // Room for 64 fields, reused by each block; the requests have 10 and the responses 9.
    std::vector<ZHttp2Header> fields(64);
    for (auto _ : state) {
        // Starts empty, like the deflater that wrote the blocks. Keeping it between iterations
        // would shift the index of each dynamic entry.
        ZHpackTable table;
        for (auto& b : blocks) {
            uint32_t count = 0;
            bool ok =
                ZHpackDecodeBlock(&table, b.data(), uint32_t(b.size()), fields.data(), 64, &count);
            if (!ok) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}

void DecodePeer(benchmark::State& state, bool responses) {
    auto blocks = PeerBlocks(Lists(responses));
    for (auto _ : state) {
        nghttp2_hd_inflater* inflater = nullptr;
        nghttp2_hd_inflate_new(&inflater);
        for (auto& b : blocks) {
            const uint8_t* in = b.data();
            size_t left = b.size();
            // Each call consumes some input and gives back at most one field, so a response block
            // of 9 fields takes 9 emitting calls and then one that reports FINAL. The last
            // argument, 1, says that the whole block is already in the buffer.
            for (;;) {
                nghttp2_nv nv;
                int flags = 0;
                ssize_t used = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
                // This break leaves the inner loop alone; the blocks after it are still visited.
                if (used < 0) {
                    state.SkipWithError("peer decode failed");
                    break;
                }
                in += used;
                // Pointer and remaining length move together, by the bytes this call used.
                left -= size_t(used);
                if (flags & NGHTTP2_HD_INFLATE_EMIT) benchmark::DoNotOptimize(nv.valuelen);
                if (flags & NGHTTP2_HD_INFLATE_FINAL) break;
                // An emitted field with no input left is not the end, since FINAL comes with a
                // later call. Without a field and without input there is nothing more to gain, and
                // stopping here prevents an endless loop.
                if (!(flags & NGHTTP2_HD_INFLATE_EMIT) && left == 0) break;
            }
            // Closes the header block and readies the inflater for the next one, while its dynamic
            // table is kept for the entries that block refers to.
            nghttp2_hd_inflate_end_headers(inflater);
        }
        nghttp2_hd_inflate_del(inflater);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}

// The captured bool selects the lists: false for requests, true for responses. Each case is
// registered for both sides under names that differ in the last part.
BENCHMARK_CAPTURE(EncodeOurs, requests, false)->Name("HpackEncode/requests/ours");
BENCHMARK_CAPTURE(EncodePeer, requests, false)->Name("HpackEncode/requests/peer");
BENCHMARK_CAPTURE(EncodeOurs, responses, true)->Name("HpackEncode/responses/ours");
BENCHMARK_CAPTURE(EncodePeer, responses, true)->Name("HpackEncode/responses/peer");
BENCHMARK_CAPTURE(DecodeOurs, requests, false)->Name("HpackDecodeHuffman/requests/ours");
BENCHMARK_CAPTURE(DecodePeer, requests, false)->Name("HpackDecodeHuffman/requests/peer");
BENCHMARK_CAPTURE(DecodeOurs, responses, true)->Name("HpackDecodeHuffman/responses/ours");
BENCHMARK_CAPTURE(DecodePeer, responses, true)->Name("HpackDecodeHuffman/responses/peer");

} // namespace

ZBENCH_RATIO_MAIN()
