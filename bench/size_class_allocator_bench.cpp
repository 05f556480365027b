// ZSizeClassAllocator against glibc malloc: batches of small blocks of
// mixed sizes allocated, touched and freed in a shuffled order, on 1 to 8
// threads sharing one allocator (wall time, since contention shows as time
// spent waiting). scripts/bench also runs it on two cores only, where 8
// threads share 2 CPUs and a lock holder is often descheduled.
#include "ZBenchRatio.h"
#include "ZHeapAllocator.h"
#include "ZSizeClassAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kBatch = 512;

struct Pattern {
    std::vector<uint32_t> sizes, freeOrder;
    explicit Pattern(uint32_t maxSize) {
        std::mt19937 rng(1);
        for (int i = 0; i < kBatch; i++)
            sizes.push_back(1 + rng() % maxSize);
        for (int i = 0; i < kBatch; i++)
            freeOrder.push_back(uint32_t(i));
        std::shuffle(freeOrder.begin(), freeOrder.end(), rng);
    }
};

template <class AllocFn, class FreeFn>
void RunBatches(benchmark::State& state, AllocFn alloc, FreeFn release) {
    Pattern pattern(uint32_t(state.range(0)));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++) {
            blocks[i] = alloc(pattern.sizes[size_t(i)]);
            *static_cast<volatile char*>(blocks[i]) = 1;
        }
        for (uint32_t i : pattern.freeOrder)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Alloc_ours(benchmark::State& state) {
    static ZHeapAllocator heap;
    static ZSizeClassAllocator classes;
    static bool ready = [] {
        heap.Create(0, 0, 0);
        return classes.SetParent(&heap);
    }();
    (void)ready;
    RunBatches(
        state, [](uint32_t n) { return classes.Alloc(n); }, [](void* p) { classes.Free(p); });
}

void BM_Alloc_peer(benchmark::State& state) {
    RunBatches(
        state, [](uint32_t n) { return malloc(n); }, [](void* p) { free(p); });
}

} // namespace

BENCHMARK(BM_Alloc_ours)
    ->Name("SizeClassAlloc/ours")
    ->Arg(64)
    ->Arg(2048)
    ->ThreadRange(1, 8)
    ->UseRealTime();
BENCHMARK(BM_Alloc_peer)
    ->Name("SizeClassAlloc/peer")
    ->Arg(64)
    ->Arg(2048)
    ->ThreadRange(1, 8)
    ->UseRealTime();

ZBENCH_RATIO_MAIN()
