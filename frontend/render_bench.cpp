// Offline rendering speed of the whole player: one hour of console time
// rendered to /dev/null, as console seconds per host second. The sample-player
// loop and the shared chiptune (a DAC written on nearly every cycle) run on
// the minimal machine, and the chiptune again on the real console ("-tia"),
// with the real-console demo, which plays the TIA's generators, and the
// shared wavetable program, which times its frames with the RIOT; and a
// wavetable synthesiser of our own that reads the cartridge on nearly every
// access, switching banks at every frame, as an F8, an F4 and a Superchip
// (F8SC) cartridge.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// With `loops`, the same render with the loop watch on ("-loops", far more
// loops than fit): side by side with the render without it, it gives the
// watch's cost. A song's loop is found early and the watch stops there; a
// program without a loop keeps it on to the search's limit of 30 minutes,
// which is why these renders are of 30 minutes, and end with exit code 1.
static void OfflineRender(benchmark::State& state, const std::string& rom, bool realConsole, bool loops = false) {
  if (access(rom.c_str(), R_OK) != 0) {
    state.SkipWithError(("no ROM at " + rom).c_str());
    return;
  }
  const std::string seconds = std::to_string(state.range(0));
  std::vector<const char*> args = {QUAVOX_BIN, "-r", rom.c_str(), "-o", "/dev/null", "-time", seconds.c_str(), "-fast"};
  if (realConsole) args.push_back("-tia");
  if (loops) args.insert(args.end(), {"-loops", "1000"});
  args.push_back(nullptr);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execv(QUAVOX_BIN, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !(loops && WEXITSTATUS(status) == 1))) {
      state.SkipWithError("the player did not render");
      return;
    }
    state.SetIterationTime(host);
    state.counters["console_s_per_host_s"] = state.range(0) / host;
  }
}
BENCHMARK_CAPTURE(OfflineRender, sample_player, std::string(QUAVOX_ROM_DIR) + "/sample_player.bin", false)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, tiatune, std::string(QUAVOX_TESTDATA_DIR) + "/roms/tiatune-0.1.bin", false)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, tiatune_tia, std::string(QUAVOX_TESTDATA_DIR) + "/roms/tiatune-0.1.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, tia_demo, std::string(QUAVOX_ROM_DIR) + "/tia_demo.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, wavetable_tia, std::string(QUAVOX_TESTDATA_DIR) + "/roms/wavetable.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, bench_f8_tia, std::string(QUAVOX_ROM_DIR) + "/bench_f8.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, bench_f4_tia, std::string(QUAVOX_ROM_DIR) + "/bench_f4.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OfflineRender, bench_f8sc_tia, std::string(QUAVOX_ROM_DIR) + "/bench_f8sc.bin", true)
    ->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The loop watch's cost: each -tia program without and with "-loops", 30
// minutes each, one after the other.
#define LOOP_PAIR(name, rom)                                                                        \
  BENCHMARK_CAPTURE(OfflineRender, name, rom, true)->Arg(1800)->Iterations(1)->UseManualTime()->Unit( \
      benchmark::kSecond);                                                                          \
  BENCHMARK_CAPTURE(OfflineRender, name##_loops, rom, true, true)                                   \
      ->Arg(1800)                                                                                   \
      ->Iterations(1)                                                                               \
      ->UseManualTime()                                                                             \
      ->Unit(benchmark::kSecond)
LOOP_PAIR(tia_demo_30min, std::string(QUAVOX_ROM_DIR) + "/tia_demo.bin");
LOOP_PAIR(never_loops_30min, std::string(QUAVOX_ROM_DIR) + "/never_loops.bin");
LOOP_PAIR(tiatune_tia_30min, std::string(QUAVOX_TESTDATA_DIR) + "/roms/tiatune-0.1.bin");
LOOP_PAIR(wavetable_tia_30min, std::string(QUAVOX_TESTDATA_DIR) + "/roms/wavetable.bin");
LOOP_PAIR(bench_f8sc_tia_30min, std::string(QUAVOX_ROM_DIR) + "/bench_f8sc.bin");

BENCHMARK_MAIN();
