// Offline rendering speed of the whole player: one hour of console time of the
// sample-player loop rendered to /dev/null, as console seconds per host second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

static void OfflineRender(benchmark::State& state) {
  const std::string rom = std::string(QUAVOX_ROM_DIR) + "/sample_player.bin";
  const int consoleSeconds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      std::string seconds = std::to_string(consoleSeconds);
      execl(QUAVOX_BIN, QUAVOX_BIN, "-r", rom.c_str(), "-o", "/dev/null", "-time", seconds.c_str(),
            "-fast", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the player did not render");
      return;
    }
    state.SetIterationTime(host);
    state.counters["console_s_per_host_s"] = consoleSeconds / host;
  }
}
BENCHMARK(OfflineRender)->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
