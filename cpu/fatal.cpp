#include "fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

static void (*Completion)() = nullptr;
static std::atomic<bool> Ending{false};

void SetFatalEndCompletion(void (*completion)()) { Completion = completion; }

void EndProcessFatally() {
  if (!Ending.exchange(true) && Completion) Completion();
  std::fflush(stdout);
  _exit(1);
}
