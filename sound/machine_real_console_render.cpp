// The real console's render, its cartridge's banks looked after at every
// access.
#include "machine_real_console.h"

namespace {
struct OnRealConsole : OnTiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunRealConsole(Cpu, until);
  }
};
}  // namespace

int32_t RenderRealConsole(int32_t frames, int16_t* out) { return RenderOn<OnRealConsole>(frames, out); }
