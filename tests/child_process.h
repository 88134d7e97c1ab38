// Test support: runs the player (or any program) as a child process, the way
// a user would from a shell, and collects what it printed.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_process {

struct Result {
  int exitCode = -1;    // -1 when ended by a signal or killed at the time-out
  bool timedOut = false;
  std::string output;   // standard output
  std::string errors;   // standard error
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A fresh, empty directory under the system's temporary directory.
inline std::string MakeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("quavox-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return "";
  return pattern;
}

inline std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

inline int WaitWithTimeout(pid_t pid, double timeoutSeconds, bool& timedOut) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs args[0] with the rest as its arguments in directory cwd, standard input
// closed and no controlling terminal. onStarted, if given, runs in the parent
// while the child runs (for example to send it a signal); inChild runs in the
// child just before the program starts (for example to set a resource limit).
template <typename OnStarted, typename InChild>
Result Run(std::vector<std::string> args, const std::string& cwd, double timeoutSeconds,
           OnStarted onStarted, InChild inChild) {
  Result result;
  std::string out = cwd + "/.stdout", err = cwd + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, as under CI
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    inChild();
    std::vector<char*> argv = ArgvOf(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  onStarted(pid);
  result.exitCode = WaitWithTimeout(pid, timeoutSeconds, result.timedOut);
  result.output = ReadFile(out);
  result.errors = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

template <typename OnStarted>
Result Run(std::vector<std::string> args, const std::string& cwd, double timeoutSeconds,
           OnStarted onStarted) {
  return Run(std::move(args), cwd, timeoutSeconds, onStarted, [] {});
}

inline Result Run(std::vector<std::string> args, const std::string& cwd, double timeoutSeconds = 120) {
  return Run(std::move(args), cwd, timeoutSeconds, [](pid_t) {});
}

// Like Run, but on a pseudo-terminal that becomes the child's controlling
// terminal and its standard input and output. duringRun(masterFd, pid) runs in
// the parent while the child runs; everything the child printed is collected.
// The terminal's settings are read before the child starts and after it ended.
// An argument TerminalName is replaced by the terminal's own name (/dev/pts/N).
inline const std::string TerminalName = "{terminal}";
template <typename DuringRun>
Result RunOnTerminal(std::vector<std::string> args, const std::string& cwd, double timeoutSeconds,
                     DuringRun duringRun, termios* before = nullptr, termios* after = nullptr) {
  Result result;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  std::string slaveName = ptsname(master);
  for (std::string& arg : args)
    if (arg == TerminalName) arg = slaveName;
  // Held open by the parent too, so the terminal and its settings outlive the child.
  int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  if (before) tcgetattr(slave, before);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int tty = open(slaveName.c_str(), O_RDWR);  // the first terminal a session leader opens is its own
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv = ArgvOf(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::atomic<bool> stop{false};
  std::string collected;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd request{master, POLLIN, 0};
      if (poll(&request, 1, 20) == 1) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
          collected.append(buffer, size_t(n));
          continue;
        }
      }
      if (stop) break;
    }
  });
  duringRun(master, pid);
  result.exitCode = WaitWithTimeout(pid, timeoutSeconds, result.timedOut);
  stop = true;
  reader.join();
  if (after) tcgetattr(slave, after);
  close(slave);
  close(master);
  result.output = collected;
  return result;
}

}  // namespace testing_process
