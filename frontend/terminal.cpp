#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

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
