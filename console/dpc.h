// DPC, the chip on the Pitfall II cartridge: eight data fetchers that read
// its 2 KiB of display data, a random number generator, and three fetchers
// that can run as square-wave oscillators, whose weighted sum the program
// reads and writes to AUDV. Its registers answer at $1000-$107F: reads at
// $1000-$103F, writes at $1040-$107F (dpc.cpp).
#pragma once
#include <cstdint>

struct DpcChip {
  uint8_t Tops[8];
  uint8_t Bottoms[8];
  uint16_t Counters[8];  // 11 bits: an address in the display data
  uint8_t Flags[8];
  uint8_t MusicModes;  // bit n: fetcher 5 + n runs as an oscillator
  uint8_t Random;
  // The oscillator's clock: the cycle count of its last step, and the part
  // of a step carried since.
  int64_t ClockCount;
  int64_t ClockCarry;
};
