// DPC, the chip on the Pitfall II cartridge: eight data fetchers that read
// its 2 KiB of display data, a random number generator, and three fetchers
// that can run as square-wave oscillators, whose weighted sum the program
// reads and writes to AUDV, so that the TIA plays it as a DAC.
//
// The image is 8 KiB of program, two 4 KiB banks switched by $1FF8 and
// $1FF9 (bank 1 at power-on), then the display data at offset 8192; a
// 10,495-byte image carries 255 bytes more, which nothing reads. The
// registers answer at $1000-$107F, in every bank, by A5-A3 (the function)
// and A2-A0 (the fetcher):
//
// read   $1000-$1003  the random number           write  $1040-$1047  top
//        $1004-$1007  the music amplitude                $1048-$104F  bottom
//        $1008-$100F  display data                       $1050-$1057  counter low
//        $1010-$1017  display data AND the flag          $1058-$105F  counter high; bit 4:
//        $1018-$1037  0                                               music mode (fetchers 5-7)
//        $1038-$103F  the flag                           $1070-$1077  the random number to 1
//
// A read of the display data reads byte 2047 - counter. Every read of the
// registers first sets the fetcher's flag if its counter's low byte equals
// its top, or clears it if that equals its bottom, and then counts the
// counter down, unless the fetcher is in music mode. The random number's
// shift register is clocked at every access that reaches the chip: a read of
// the registers or of the hot spots' slice, a write anywhere in the window.
// The three music fetchers step with the oscillator, 20,000 steps a second
// of the console's crystal, whatever the processor does; the steps are
// counted from the cycle count when a register that depends on them is read
// or written (dpc.cpp). Only the thread that runs the processor gets here,
// through the scheme's Access procedure (cartridge.h).
#pragma once
#include <cstdint>

struct DpcChip {
  uint8_t Tops[8];
  uint8_t Bottoms[8];
  uint16_t Counters[8];  // 11 bits: 2047 - the address in the display data
  uint8_t Flags[8];      // 0 or 0xFF
  uint8_t MusicModes;    // bit n: fetcher 5 + n runs as an oscillator
  uint8_t Random;        // the shift register, never 0xFF from a reset
  // The oscillator: the cycle count up to which its steps are counted, and
  // what is left of a step since, in 3,579,575ths of a step.
  int64_t ClockCount;
  int64_t ClockCarry;
};

// The oscillator's steps up to cycle count `count`, taken now: what the
// program would read there does not change, only how far the steps are
// counted (the loop watch, frame_watch.h, compares chips so brought up to
// one moment).
void AdvanceDpcOscillator(DpcChip& dpc, int64_t count);
