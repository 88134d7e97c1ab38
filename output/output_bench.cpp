// The CPU and the memory that a live run takes: the player at its default
// settings for five seconds, as its own process, on the clock-paced "null"
// device and, when a sound server is named in the environment, through ALSA
// into that server (the tests' private PulseAudio server:
//   sh scripts/pulse-server.sh start ENV && set -a && . ./ENV && set +a
// before the benchmark). The figures are the whole process's user plus system
// time over the wall time, in percent of one core, and its peak resident
// memory. Nothing fails on a figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int RunSeconds = 5;

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// The process's own peak resident memory (VmHWM), read while it runs: the
// peak that wait4 reports also counts the memory of the process that started
// it, which exec leaves behind.
long PeakResidentKib(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!status) return 0;
  long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

void LiveRunCpu(benchmark::State& state, const std::string& rom, bool throughServer) {
  if (throughServer && !std::getenv("PULSE_SERVER")) {
    state.SkipWithError("no sound server: PULSE_SERVER is not set");
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quavox-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string recording = (dir / "bench.raw").string();
  std::vector<std::string> args = {QUAVOX_BIN, "-r", rom, "-o", recording, "-time", std::to_string(RunSeconds)};
  if (!throughServer) args.insert(args.end(), {"-dev", "null"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  double cpu = 0, user = 0, system = 0, wall = 0;
  long peakKib = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      state.SkipWithError(("the player could not be started: " + std::string(QUAVOX_BIN)).c_str());
      break;
    }
    int status = 0;
    rusage usage{};
    peakKib = 0;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      peakKib = std::max(peakKib, PeakResidentKib(pid));
      usleep(50000);
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("the player could not run a live run (exit status " + std::to_string(status) +
                           "): " + std::string(QUAVOX_BIN) + " -r " + rom + " -dev null")
                              .c_str());
      break;
    }
    user = Seconds(usage.ru_utime);
    system = Seconds(usage.ru_stime);
    cpu = user + system;
    state.SetIterationTime(wall);
  }
  std::filesystem::remove_all(dir);
  if (wall > 0) {
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["user_ms"] = 1000 * user;
    state.counters["system_ms"] = 1000 * system;
    state.counters["peak_rss_kib"] = double(peakKib);
    std::printf("live run %s %s: %.3f s wall, %.3f s user + %.3f s system = %.2f%% of one core, %ld KiB peak\n",
                std::filesystem::path(rom).filename().c_str(), throughServer ? "through the server" : "on -dev null",
                wall, user, system, 100 * cpu / wall, peakKib);
  }
}

// The floor under those figures on this machine: a process that does nothing
// but the timing thread's 10 ms sleep, as often as the timing thread makes it
// in a five-second run.
void TenMillisecondSleeper(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const timespec pass = {0, 10000000};
      for (int i = 0; i < RunSeconds * 100; i++) clock_nanosleep(CLOCK_MONOTONIC, 0, &pass, nullptr);
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = 100 * cpu / wall;
  std::printf("a process that only sleeps 10 ms at a time: %.3f s wall, %.2f%% of one core\n", wall, 100 * cpu / wall);
}
BENCHMARK(TenMillisecondSleeper)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

const std::string Roms = QUAVOX_ROM_DIR;

BENCHMARK_CAPTURE(LiveRunCpu, sample_player, Roms + "/sample_player.bin", false)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRunCpu, noise_tone, Roms + "/noise_tone.bin", false)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRunCpu, tiatune, std::string(QUAVOX_TESTDATA_DIR) + "/roms/tiatune-0.1.bin", false)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRunCpu, tiatune_server, std::string(QUAVOX_TESTDATA_DIR) + "/roms/tiatune-0.1.bin", true)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
