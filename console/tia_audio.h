// The TIA of the real console ("-tia"): its write registers, and its two
// audio channels, each with the divider, the 5-bit and 4-bit polynomial
// counters and their chaining, which AUDC, AUDF and AUDV drive.
//
// The audio clock ticks twice a scan line, at colour clocks 37 and 149 of
// the line's 228 (31,440 ticks a second). At each tick a channel's divider
// counts; every AUDF + 1 ticks it passes one on to the counters, and the
// channel's level becomes its waveform bit times AUDV. A register write
// therefore takes effect at the next tick, and changes neither the divider
// nor the counters.
//
// Nothing is stepped per cycle: AdvanceTiaAudio (real_console.h) brings both
// channels up to a cycle count, running the ticks since the last call in one
// go, before the bus stores an audio register and when a frame is due. Only
// the thread that steps the console calls it.
#pragma once
#include <cstdint>

struct AudioChannel {
  uint8_t Divider;  // counts the ticks up to AUDF, 0..31
  uint8_t Noise;    // the 5-bit polynomial counter
  uint8_t Pulse;    // the 4-bit counter: its bit 0 is the waveform
  uint8_t Level;    // since the last tick: the waveform bit times AUDV, 0..15
};

struct TiaAudio {
  AudioChannel Channels[2];
  int64_t Ticks;          // audio ticks run since the reset
  int64_t NextTickCount;  // the CycleCount from which the next tick has happened
  int64_t CyclePeriod;    // the processor's, at the reset: the ticks' origin
};

struct TiaChip {
  // The last value written to each of the 64 write registers, by register
  // number (bus.h: TiaRegister), masked to the bits the register keeps
  // (TiaWriteMask). WSYNC keeps nothing.
  uint8_t WriteRegisters[64];
  TiaAudio Audio;
};

// Power-on: the write registers 0; the counters as AUDC 0 leaves them (all
// 1s), the divider at 0, level 0, no tick run.
void ResetTia(TiaChip& tia, int64_t cyclePeriod);

// Runs every tick before cycle count `count` (CycleCount's units: counting
// down from CyclePeriod) that has not run yet, with the registers as they
// are now. Called through AdvanceTiaAudio (real_console.h), which first asks
// whether a tick is due at all.
void RunTiaAudio(TiaChip& tia, int64_t count);
