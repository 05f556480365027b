// One Resume plus one Suspend of a coroutine against the same round trip
// on boost.context: two jump_fcontext calls.
#include "ZBenchRatio.h"
#include "ZCoroutine.h"

#include <boost/context/detail/fcontext.hpp>
#include <sys/mman.h>

namespace {

namespace bctx = boost::context::detail;

void SuspendForever(void*) {
    for (;;)
        ZCoroutine::Suspend();
}

void BM_ResumeSuspend_ours(benchmark::State& state) {
    ZCoroutine co(SuspendForever, nullptr, 0);
    ZCoroutine::Resume(&co); // first entry makes the fiber
    for (auto _ : state)
        ZCoroutine::Resume(&co);
    // Suspended for good; its stack goes with the process.
}

void JumpBackForever(bctx::transfer_t t) {
    for (;;)
        t = bctx::jump_fcontext(t.fctx, nullptr);
}

void BM_ResumeSuspend_peer(benchmark::State& state) {
    constexpr size_t kStack = 65536;
    void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bctx::fcontext_t ctx =
        bctx::make_fcontext(static_cast<char*>(stack) + kStack, kStack, JumpBackForever);
    ctx = bctx::jump_fcontext(ctx, nullptr).fctx;
    for (auto _ : state)
        ctx = bctx::jump_fcontext(ctx, nullptr).fctx;
    munmap(stack, kStack);
}

} // namespace

BENCHMARK(BM_ResumeSuspend_ours)->Name("ResumeSuspend/ours");
BENCHMARK(BM_ResumeSuspend_peer)->Name("ResumeSuspend/peer");

ZBENCH_RATIO_MAIN()
