// The CPU that a live run takes: the player at its default settings on the
// clock-paced "null" device, for five seconds, as its own process. The
// figure is the whole process's user plus system time over the wall time,
// in percent of one core (goal: below 1). Nothing fails on the figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int RunSeconds = 5;

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

void LiveRunCpu(benchmark::State& state, const std::string& rom) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quavox-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string recording = (dir / "bench.raw").string();
  std::vector<std::string> args = {QUAVOX_BIN, "-r", rom, "-o", recording, "-dev", "null",
                                   "-time", std::to_string(RunSeconds)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  double cpu = 0, user = 0, system = 0, wall = 0;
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
    wait4(pid, &status, 0, &usage);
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
    std::printf("live run %s: %.3f s wall, %.3f s user + %.3f s system = %.2f%% of one core\n",
                std::filesystem::path(rom).filename().c_str(), wall, user, system, 100 * cpu / wall);
  }
}

const std::string Roms = QUAVOX_ROM_DIR;

BENCHMARK_CAPTURE(LiveRunCpu, sample_player, Roms + "/sample_player.bin")
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LiveRunCpu, noise_tone, Roms + "/noise_tone.bin")
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
