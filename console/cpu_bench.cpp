// Speed of StepCpu on the console bus, in instructions and emulated cycles per
// host second, run the way the sample generator runs it: inline, in a loop
// that calls it once per instruction.
//
//   ninja -C BUILD cpu_bench && BUILD/cpu/cpu_bench
//
// items_per_second is instructions per second; cycles/s is emulated cycles per
// second (1,194,720 of them make one second of console time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "cpu.h"
#include "step.h"

namespace {

void StartProgram(benchmark::State& state, const char* rom) {
  if (!LoadRom(rom)) {
    state.SkipWithError("the benchmark ROM did not load");
    return;
  }
  Cpu.CyclePeriod = 0;
  ResetCpu(Cpu);
}

// Flattened as the sample generator is, so the step's switch is inlined into
// the loop.
[[gnu::flatten]] void StepMany(int steps) {
  for (int i = 0; i < steps; i++) StepCpu(Cpu);
}

void RunSteps(benchmark::State& state, const char* rom) {
  StartProgram(state, rom);
  constexpr int StepsPerIteration = 1000;
  const int64_t cyclesBefore = -Cpu.CycleCount.load(std::memory_order_relaxed);
  for (auto _ : state) {
    StepMany(StepsPerIteration);
    benchmark::ClobberMemory();
  }
  const int64_t cycles = -Cpu.CycleCount.load(std::memory_order_relaxed) - cyclesBefore;
  state.SetItemsProcessed(state.iterations() * StepsPerIteration);
  state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  state.counters["cycles/instr"] =
      benchmark::Counter(double(cycles) / double(state.iterations() * StepsPerIteration));
}

// (a) Every addressing mode, arithmetic, branches, the stack and a subroutine.
void BM_StepCpuMixed(benchmark::State& state) { RunSteps(state, QUAVOX_ROM_DIR "/bench_mixed.bin"); }

// (b) LDA (zp),Y; STA AUDV0; STA WSYNC; INY; BNE over seven pages of samples.
void BM_StepCpuSampleLoop(benchmark::State& state) {
  RunSteps(state, QUAVOX_ROM_DIR "/bench_sample_loop.bin");
}

BENCHMARK(BM_StepCpuMixed);
BENCHMARK(BM_StepCpuSampleLoop);

}  // namespace

BENCHMARK_MAIN();
