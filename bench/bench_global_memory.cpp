// Cost of handing out and releasing page-sized blocks, the unit of every DIB the library returns.
#include "platform/global_memory.h"

#include <benchmark/benchmark.h>

static void BM_AllocLockFreePage(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        HGLOBAL block = GlobalAlloc(GHND, bytes);
        benchmark::DoNotOptimize(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
    }
}
BENCHMARK(BM_AllocLockFreePage)->Arg(1 << 12)->Arg(1 << 20)->Arg(26 << 20);

BENCHMARK_MAIN();
