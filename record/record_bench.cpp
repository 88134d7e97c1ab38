// What the recording costs its two threads: the producer's store of one
// refill into the ring (on the timing thread, so it must stay cheap), and the
// consumer's drain of it into a file (/dev/null, so only the copy-out and the
// write call are measured). Samples per second; nothing fails on speed.
#include <benchmark/benchmark.h>

#include <vector>

#include "record.h"

// 10 ms of mono sound at the default rate: one timing-thread refill.
constexpr uint32_t RefillSamples = 629;

static void PutRefill(benchmark::State& state) {
  CreateRing(1, 62880);
  std::vector<int16_t> refill(RefillSamples, 1234);
  for (auto _ : state) {
    PutRingSamples(refill.data(), RefillSamples);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * RefillSamples);
  FreeRing();
}
BENCHMARK(PutRefill);

static void DrainRefillToDevNull(benchmark::State& state) {
  const uint32_t samples = static_cast<uint32_t>(state.range(0));
  CreateRing(1, 62880);
  OpenOutputFile("/dev/null");
  std::vector<int16_t> refill(samples, 1234);
  for (auto _ : state) {
    state.PauseTiming();
    PutRingSamples(refill.data(), samples);
    state.ResumeTiming();
    DrainRing();
  }
  state.SetItemsProcessed(state.iterations() * samples);
  CloseOutputFile();
  FreeRing();
}
// A refill, and a whole ring after a stall of the file writes.
BENCHMARK(DrainRefillToDevNull)->Arg(RefillSamples)->Arg(131072);
BENCHMARK_MAIN();
