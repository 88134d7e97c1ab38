// Test support for live sound: the private PulseAudio server that
// scripts/pulse-server.sh starts, a recording of its sink's monitor, WAV
// reading, and the comparison of what was played with what was heard.
//
// The server is found through PULSE_SERVER (and QUAVOX_PULSE_SINK, "qsink"
// by default). Every child process is bounded in time; a sink left suspended
// would hang its clients.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wav_file.h"

extern char** environ;

namespace live {

// Runs a command line through the shell, bounded by timeout(1); its exit code.
inline int Shell(const std::string& command, int seconds = 10) {
  std::string bounded = "timeout -k 2 " + std::to_string(seconds) + " " + command + " >/dev/null 2>&1";
  int status = std::system(bounded.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string SinkName() {
  const char* sink = std::getenv("QUAVOX_PULSE_SINK");
  return sink && *sink ? sink : "qsink";
}

// Empty when a server answers; otherwise why there is none.
inline std::string WhyNoServer() {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server)
    return "no PulseAudio server: PULSE_SERVER is not set (start one with "
           "`sh scripts/pulse-server.sh start ENVFILE` and load ENVFILE into the environment)";
  if (Shell("pactl --version") != 0 || Shell("parecord --version") != 0)
    return "pactl or parecord is missing (Debian package pulseaudio-utils)";
  if (Shell("pactl info", 5) != 0) return std::string("the PulseAudio server at ") + server + " does not answer";
  if (Shell("pactl list short sinks | grep -q '^[0-9]*\t" + SinkName() + "\t'", 5) != 0)
    return "the PulseAudio server has no sink named " + SinkName();
  return "";
}

// Only one test at a time may play into the sink, whoever runs them (ctest
// in parallel, or two builds' suites at once): each holds this lock on the
// server's sink for as long as it plays and listens.
class SinkLock {
 public:
  SinkLock() {
    const char* dir = std::getenv("QUAVOX_PULSE_DIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/quavox-sink-" + SinkName() + ".lock";
    Fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (Fd >= 0) flock(Fd, LOCK_EX);
  }
  ~SinkLock() {
    if (Fd >= 0) close(Fd);
  }
  SinkLock(const SinkLock&) = delete;
  SinkLock& operator=(const SinkLock&) = delete;

 private:
  int Fd = -1;
};

using testing_wav::ReadWavFile;
using testing_wav::WavFile;

// A child process started with posix_spawnp, standard input closed to it,
// standard output into a file when one is named; ended by a signal or a
// deadline.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stdoutPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { Stop(SIGKILL, 0); }
  bool Running() const { return Pid > 0; }

  // Sends the signal, waits up to seconds, then kills; the exit code, or -1.
  int Stop(int signal, double seconds) {
    if (Pid <= 0) return -1;
    kill(Pid, signal);
    return Wait(seconds);
  }
  int Wait(double seconds) {
    if (Pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(Pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(Pid, SIGKILL);
        waitpid(Pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t Pid = -1;
};

// Holds the sink (SinkLock) and records its monitor at the sink's own rate
// and format (62880 Hz, two channels, s16le: nothing is converted, so the
// recording is bit-exact).
// The sink is settled first: an idle null sink renders seconds ahead and
// would not take a new stream for up to two seconds.
class MonitorRecording {
 public:
  explicit MonitorRecording(const std::string& path)
      : Lock(),
        Path(path),
        Recorder({"parecord", "-d", SinkName() + ".monitor", "--latency-msec=10", "--rate=62880",
                  "--channels=2", "--format=s16le", "--file-format=wav", path}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Settled = Shell("pactl suspend-sink " + SinkName() + " 1", 5) == 0 &&
              Shell("pactl suspend-sink " + SinkName() + " 0", 5) == 0;
  }
  bool Ready() const { return Recorder.Running() && Settled; }
  // SIGINT makes parecord finish its WAV header.
  std::optional<WavFile> Finish() {
    Recorder.Stop(SIGINT, 5);
    return ReadWavFile(Path);
  }

 private:
  SinkLock Lock;
  std::string Path;
  Child Recorder;
  bool Settled = false;
};

// How the heard stream matches the played one.
struct Match {
  bool found = false;
  size_t offset = 0;   // heard index of played sample `from`
  size_t matched = 0;  // played samples from `from` on heard exactly, in order
  size_t gaps = 0;     // runs of silence that interrupted them
  size_t firstMismatch = 0;
};

// Finds the played samples from `from` on in the heard ones, both with the
// same channel count: first by the best correlation of a window (exact
// equality wins outright), then sample by sample. A run of zeros in the heard
// stream where the played one goes on is a gap (the device ran dry); after
// one, the played stream must go on exactly where it stopped.
inline Match MatchStreams(const std::vector<int16_t>& played, const std::vector<int16_t>& heard,
                          size_t from, size_t window = 2048) {
  Match m;
  if (played.size() < from + window || heard.size() < window) return m;
  // Exact equality first, which is what a sink at the played rate gives;
  // only when there is none, the best correlation, so that a failure can
  // say where the heard stream came nearest.
  for (size_t at = 0; at + window <= heard.size(); ++at)
    if (heard[at] == played[from] && std::memcmp(&played[from], &heard[at], window * 2) == 0) {
      m.offset = at;
      m.found = true;
      break;
    }
  if (!m.found) {
    double best = -1;
    for (size_t at = 0; at + window <= heard.size(); at += 7) {
      double dot = 0, energy = 0;
      for (size_t i = 0; i < window; ++i) {
        dot += double(played[from + i]) * heard[at + i];
        energy += double(heard[at + i]) * heard[at + i];
      }
      const double score = energy > 0 ? dot / std::sqrt(energy) : -1;
      if (score > best) best = score, m.offset = at;
    }
    return m;
  }
  size_t p = from;
  size_t h = m.offset;
  while (p < played.size() && h < heard.size()) {
    if (played[p] == heard[h]) {
      ++p, ++h;
      continue;
    }
    // A gap: silence, then the played stream picks up where it stopped.
    size_t zeros = h;
    while (zeros < heard.size() && heard[zeros] == 0) ++zeros;
    if (heard[h] != 0 || zeros == heard.size() || heard[zeros] != played[p]) break;
    // Zeros that the played stream itself has next belong to it.
    h = zeros;
    ++m.gaps;
  }
  m.matched = p - from;
  m.firstMismatch = p;
  return m;
}

// One channel of interleaved samples.
inline std::vector<int16_t> ChannelOf(const std::vector<int16_t>& samples, int channels, int channel) {
  std::vector<int16_t> one;
  for (size_t i = channel; i < samples.size(); i += channels) one.push_back(samples[i]);
  return one;
}

// The frequency of a clean tone from the median distance of its rising zero
// crossings (interpolated), so that a gap or the start does not count.
inline double ToneFrequency(const std::vector<int16_t>& samples, int rate) {
  std::vector<double> crossings;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0)
      crossings.push_back(double(i - 1) + double(-samples[i - 1]) / (double(samples[i]) - samples[i - 1]));
  if (crossings.size() < 3) return 0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return rate / periods[periods.size() / 2];
}

}  // namespace live
