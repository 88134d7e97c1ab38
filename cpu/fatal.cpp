#include "fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

static void (*Completion)() = nullptr;
static std::atomic<bool> Ending{false};

void SetFatalEndCompletion(void (*completion)()) { Completion = completion; }

void EndProcessFatally() {
  if (!Ending.exchange(true) && Completion) Completion();
  std::fflush(stdout);
  std::_Exit(1);
}
