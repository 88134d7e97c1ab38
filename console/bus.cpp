#include "bus.h"

#include <cstdio>

#include "step.h"

// Kept out of line and cold: the stores that reach it are program faults, and
// the message must not weigh on the inline write path.
[[gnu::cold, gnu::noinline]] void RefuseWrite(uint16_t address) {
  std::printf("Illegal write @ 0x%X\n", static_cast<unsigned>(address));
}

void ResetCpu(M6502& cpu) { ResetOn<ConsoleBus>(cpu); }
