// The console bus: how the processor's reads and writes reach MemoryImage.
//
// Only the processor core calls ReadBus and WriteBus, on the thread that runs
// it (ResetCpu also reads the reset vector, on the main thread, before that
// thread starts), through ConsoleBus, which hands on the record being
// stepped. A read is one indexed load with no side effect. A write is
// decoded by address: the TIA registers (0x00..0x7F, folded onto 0x00..0x3F),
// RAM and the stack page (0x80..0x1FF), stored as they are, and everything
// from 0x200 up, refused with a message. Both are inline so that each access
// compiles into the instruction that makes it.
//
// The hot path never allocates, locks or prints; the refused-write message is
// the one exception and lives out of line, in bus.cpp.
//
// WSYNC is the one register with an effect beyond its cell: it moves the
// CycleCount of the processor that made the write on to the start of the next
// 76-cycle scan line.
#pragma once
#include <array>
#include <cstdint>

#include "audio_write_log.h"
#include "console.h"
#include "cpu.h"

// The TIA write registers that mean something to either machine. Every other
// register number in 0x00..0x3F stores all eight bits in its cell. The
// minimal machine hears only AUDV0 and AUDV1, as a DAC; the real console's
// channels (tia_audio.h) hear all six audio registers.
enum TiaRegister : uint8_t {
  VSYNC = 0x00,  // bit 1: the vertical sync, whose starts mark the frames (tv_system.h)
  WSYNC = 0x02,  // keeps nothing; a write waits for the next scan line
  AUDC0 = 0x15,  // bits 0..3: the left channel's waveform (real console)
  AUDC1 = 0x16,  // bits 0..3: the right channel's waveform (real console)
  AUDF0 = 0x17,  // bits 0..4: the left channel's divider (real console)
  AUDF1 = 0x18,  // bits 0..4: the right channel's divider (real console)
  AUDV0 = 0x19,  // bits 0..3: the left channel's volume, the minimal machine's DAC
  AUDV1 = 0x1A,  // bits 0..3: the right channel's volume, the minimal machine's DAC
};

constexpr int32_t CyclesPerScanLine = 76;

// The count at which a store to WSYNC made at `count` lets the processor go
// on: the start of the next 76-cycle line. The storing instruction's whole
// cost is already on the counter, so it ends exactly on the boundary. The
// division truncates toward zero on a count that is never positive: a write
// on a boundary still waits a whole line.
[[gnu::always_inline]] inline int64_t NextScanLine(int64_t count) {
  return count / CyclesPerScanLine * CyclesPerScanLine - CyclesPerScanLine;
}

// Prints "Illegal write @ 0x%X\n" (nothing in a quiet run, cpu.h); nothing is stored.
void RefuseWrite(uint16_t address);

[[gnu::always_inline]] inline uint8_t ReadBus(uint16_t address) { return MemoryImage[address]; }

// The bits each TIA write register keeps, by register number: the audio
// registers' widths, all eight bits elsewhere (WSYNC keeps nothing and never
// reaches its cell). A table rather than a switch, so that a store to a
// register costs no jump of its own.
extern const std::array<uint8_t, 64> TiaWriteMask;

[[gnu::always_inline]] inline void WriteBus(M6502& cpu, uint16_t address, uint8_t value) {
  if (address < 0x80) {
    // 0x40..0x7F reach the same 64 registers on the write side only; a read
    // there sees its own cell, which therefore stays 0.
    const uint8_t r = address & 0x3F;
    // Marked likely because sound programs store to it on every line, and
    // because in a block the compiler takes for cold it divides by 76 with a
    // hardware divide, on the counter's critical path.
    if (r == WSYNC) [[likely]] {
      cpu.CycleCount = NextScanLine(cpu.CycleCount);
      return;
    }
    // The log ("-log") takes the audio registers' writes and the VSYNC
    // starts; without it, one test.
    if (AudioWriteLogOn) [[unlikely]] {
      if (r >= AUDC0 && r <= AUDV1) {
        LogAudioWrite(cpu.CycleCount, r - AUDC0, value);
      } else if (r == VSYNC && value & ~MemoryImage[VSYNC] & 0x02) {
        LogVsyncStart(cpu.CycleCount, value);
      }
    }
    MemoryImage[r] = value & TiaWriteMask[r];
    return;
  }
  // The stack page is storage of its own, not a mirror of the RAM below it.
  if (address < 0x200) {
    MemoryImage[address] = value;
    return;
  }
  RefuseWrite(address);
}

// The console bus as the processor core's bus type (core.h).
struct ConsoleBus {
  using State = M6502;
  [[gnu::always_inline]] static uint8_t Read(M6502&, uint16_t address) { return ReadBus(address); }
  [[gnu::always_inline]] static void Write(M6502& cpu, uint16_t address, uint8_t value) {
    WriteBus(cpu, address, value);
  }
};
