// The real console's render for a cartridge without banks: no access looks
// for a hot spot.
#include "machine_real_console.h"

namespace {
struct OnFixedCartridge : OnTiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunFixedCartridge(Cpu, until);
  }
};
}  // namespace

int32_t RenderFixedCartridge(int32_t frames, int16_t* out) { return RenderOn<OnFixedCartridge>(frames, out); }
