// Speed of the player's processor, in instructions and emulated cycles per
// host second, run the way the sample generator runs it: one run of many
// instructions, with a test after each: the default machine (the design's
// core on the console bus), the NMOS core on that same bus, and the real
// console ("-tia": the NMOS core on its bus, a 4 KiB cartridge). The runner
// case runs quavox-cpu itself on the mixed program, to set its
// per-instruction checks (the trap, the limit, the trace) against the core's
// own speed.
//
//   ninja -C BUILD cpu_bench && BUILD/console/cpu_bench
//
// items_per_second is instructions per second; cycles/s is emulated cycles per
// second (1,194,720 of them make one second of console time).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "core.h"
#include "cpu.h"
#include "step.h"

namespace {

bool StartProgram(benchmark::State& state, const char* rom, bool realConsole) {
  Cartridge loaded;
  if (!(realConsole ? LoadCartridge(rom, nullptr, loaded) : LoadRom(rom))) {
    state.SkipWithError("the benchmark ROM did not load");
    return false;
  }
  Cpu.CyclePeriod = 0;
  if (realConsole) {
    ResetRealConsole(Cpu, loaded);
  } else {
    ResetCpu(Cpu);
  }
  return true;
}

// Runs the processor for `steps` instructions, as the sample generator runs
// it, stopped by a count after every instruction where the sample generator
// has its one compare: the default machine (the design's core on the console
// bus), the NMOS core on that same bus (the mode's own cost, apart from the
// real console's), and the real console ("-tia": the NMOS core on its bus,
// the TIA's channels run at every audio register write).
enum class Machine { Default, NmosCore, RealConsole };

struct Countdown {
  int left;
  template <class State>
  bool operator()(State&, uint16_t) {
    return --left == 0;
  }
};

void StepMany(Machine machine, int steps) {
  Countdown countdown{steps};
  switch (machine) {
    case Machine::Default: RunCpu(Cpu, countdown); break;
    case Machine::NmosCore: RunOn<ConsoleBus, CpuMode::Nmos>(Cpu, countdown); break;
    case Machine::RealConsole: RunFixedCartridge(Cpu, countdown); break;
  }
}

void RunSteps(benchmark::State& state, const char* rom, Machine machine) {
  if (!StartProgram(state, rom, machine == Machine::RealConsole)) return;
  constexpr int StepsPerIteration = 1000;
  const int64_t cyclesBefore = -Cpu.CycleCount;
  for (auto _ : state) {
    StepMany(machine, StepsPerIteration);
    benchmark::ClobberMemory();
  }
  const int64_t cycles = -Cpu.CycleCount - cyclesBefore;
  state.SetItemsProcessed(state.iterations() * StepsPerIteration);
  state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  state.counters["cycles/instr"] =
      benchmark::Counter(double(cycles) / double(state.iterations() * StepsPerIteration));
}

constexpr const char* Mixed = QUAVOX_ROM_DIR "/bench_mixed.bin";
constexpr const char* SampleLoop = QUAVOX_ROM_DIR "/bench_sample_loop.bin";

// (a) Every addressing mode, arithmetic, branches, the stack and a subroutine.
void BM_StepCpuMixed(benchmark::State& state) { RunSteps(state, Mixed, Machine::Default); }
// (b) LDA (zp),Y; STA AUDV0; STA WSYNC; INY; BNE over seven pages of samples.
void BM_StepCpuSampleLoop(benchmark::State& state) { RunSteps(state, SampleLoop, Machine::Default); }

void BM_NmosCoreMixed(benchmark::State& state) { RunSteps(state, Mixed, Machine::NmosCore); }
void BM_NmosCoreSampleLoop(benchmark::State& state) { RunSteps(state, SampleLoop, Machine::NmosCore); }

void BM_RealConsoleMixed(benchmark::State& state) { RunSteps(state, Mixed, Machine::RealConsole); }
void BM_RealConsoleSampleLoop(benchmark::State& state) { RunSteps(state, SampleLoop, Machine::RealConsole); }

// quavox-cpu on the console bus, 100 million instructions of the mixed
// program, as a whole process (its start-up included, a few milliseconds).
void BM_RunnerMixed(benchmark::State& state) {
  constexpr int64_t Instructions = 100000000;
  const std::string max = std::to_string(Instructions);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(126);
      execl(QUAVOX_CPU_BIN, QUAVOX_CPU_BIN, QUAVOX_ROM_DIR "/bench_mixed.bin", "--bus", "console", "--max",
            max.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("quavox-cpu did not run");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * Instructions);
}

BENCHMARK(BM_StepCpuMixed);
BENCHMARK(BM_StepCpuSampleLoop);
BENCHMARK(BM_NmosCoreMixed);
BENCHMARK(BM_NmosCoreSampleLoop);
BENCHMARK(BM_RealConsoleMixed);
BENCHMARK(BM_RealConsoleSampleLoop);
BENCHMARK(BM_RunnerMixed)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
