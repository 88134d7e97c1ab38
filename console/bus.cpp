#include "bus.h"

#include <cstdio>

#include "step.h"

// Kept out of line and cold: the stores that reach it are program faults, and
// the message must not weigh on the inline write path.
[[gnu::cold, gnu::noinline]] void RefuseWrite(uint16_t address) {
  if (QuietRun) return;
  std::printf("Illegal write @ 0x%X\n", static_cast<unsigned>(address));
}

static constexpr std::array<uint8_t, 64> MakeTiaWriteMask() {
  std::array<uint8_t, 64> mask{};
  for (auto& bits : mask) bits = 0xFF;
  mask[AUDC0] = mask[AUDC1] = mask[AUDV0] = mask[AUDV1] = 0x0F;
  mask[AUDF0] = mask[AUDF1] = 0x1F;
  return mask;
}

const std::array<uint8_t, 64> TiaWriteMask = MakeTiaWriteMask();

void ResetCpu(M6502& cpu) { ResetOn<ConsoleBus>(cpu); }
