// The terminal, the stop signals and standard output on Linux.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "descriptors.h"
#include "file.h"
#include "record.h"

static int TerminalFd = -1;
static termios SavedSettings;
static std::atomic<bool> SettingsChanged{false};

void OpenTerminal() {
  if (TerminalFd >= 0) return;
  // The terminal itself, not standard input: redirecting input does not end
  // the run, and keys typed at the terminal do.
  TerminalFd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (TerminalFd < 0) return;
  // A run started in the background leaves the terminal and its keys to the
  // foreground job (and changing its settings would stop us with SIGTTOU).
  if (tcgetpgrp(TerminalFd) != getpgrp()) {
    close(TerminalFd);
    TerminalFd = -1;
    return;
  }
  if (tcgetattr(TerminalFd, &SavedSettings) != 0) return;
  termios raw = SavedSettings;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps what was already typed: a key pressed during startup is
  // then pending and ends the run before the first spinner character.
  if (tcsetattr(TerminalFd, TCSANOW, &raw) == 0) SettingsChanged = true;
}

bool KeyPending() {
  if (TerminalFd < 0) return false;
  pollfd request{TerminalFd, POLLIN, 0};
  return poll(&request, 1, 0) == 1 && (request.revents & POLLIN);
}

void RestoreTerminal() {
  // The key that ended the run stays in the input queue for whoever reads next.
  if (SettingsChanged.exchange(false)) tcsetattr(TerminalFd, TCSANOW, &SavedSettings);
}

// --- Stop signals ---------------------------------------------------------------

static volatile sig_atomic_t Stopping = 0;

// The recording learns of it here too: the main thread's write into a pipe
// that nobody reads is what the signal interrupts.
static void OnStopSignal(int) {
  Stopping = 1;
  RecordingStopRequested.store(true, std::memory_order_relaxed);
}

// Ctrl-\ (SIGQUIT) is one of them: otherwise it would leave the terminal
// without echo and the WAV file unfinished.
static const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void CatchStopRequests() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the wait loop's sleep ends at once, and so does a write
  // that waits for a reader.
  action.sa_flags = 0;
  for (int signal : StopSignals) sigaction(signal, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return Stopping != 0; }

// New threads inherit the mask of the thread that makes them.
void HoldStopRequestsFromNewThreads(bool hold) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : StopSignals) sigaddset(&set, signal);
  pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// --- Standard output ------------------------------------------------------------

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO); }

bool StandardOutputIs(const char* path) {
  struct stat standard;
  if (fstat(STDOUT_FILENO, &standard) != 0 || S_ISCHR(standard.st_mode)) return false;
  return PathIsFile(path, STDOUT_FILENO);
}

bool PathIsTheTerminalOfStandardOutput(const char* path) {
  struct stat standard, named;
  if (!isatty(STDOUT_FILENO) || fstat(STDOUT_FILENO, &standard) != 0 || stat(path, &named) != 0) return false;
  // A terminal has one device number under every name of it.
  return S_ISCHR(named.st_mode) && named.st_rdev == standard.st_rdev;
}

int DuplicateDescriptor(int fd) { return dup(fd); }
bool MoveDescriptor(int from, int to) { return dup2(from, to) >= 0; }
void CloseDescriptor(int fd) { close(fd); }
