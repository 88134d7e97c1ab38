// The 6502 core: the processor record and the two constant tables. The
// instructions themselves are in core.h, written over any bus; the core knows
// no machine. The player's processor is the core on the console bus
// (console/step.h: ResetCpu and StepCpu).
//
// Cpu is reset once on the main thread before the rendering thread starts;
// from then on only the rendering thread steps it and writes its fields. The
// main thread reads CycleCount for its spinner.
//
// CycleCount counts down from CyclePeriod (0 in a run) by each instruction's
// cost, so -CycleCount is the elapsed processor time. It is 64 bits wide and
// never wraps in a run. The main thread reads it for its spinner while the
// core changes it, so it is a relaxed atomic: plain loads and stores on x86.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct M6502 {
  uint8_t A, P, X, Y, S;
  uint16_t PC;
  int64_t CyclePeriod;
  std::atomic<int64_t> CycleCount;
};

// The bits of P. Bit 5 has no flag behind it: the reset sets it and no
// instruction clears it. FlagB is an ordinary held bit, not a break line.
constexpr uint8_t FlagC = 0x01;
constexpr uint8_t FlagZ = 0x02;
constexpr uint8_t FlagI = 0x04;  // held and pushed, but no interrupt exists
constexpr uint8_t FlagD = 0x08;
constexpr uint8_t FlagB = 0x10;
constexpr uint8_t FlagBit5 = 0x20;
constexpr uint8_t FlagV = 0x40;
constexpr uint8_t FlagN = 0x80;

// The player's one processor record, at a fixed place in a 4 KiB page of its
// own. Every instruction stores the record's PC and CycleCount and then loads
// its next bytes from the memory image, and a load whose address shares its
// low 12 bits with a store still in flight waits for that store (4 KiB
// aliasing). The image starts on a page (console.h), so at this offset the
// record aliases only the image's bytes $xFE0..$xFF7 of each page, where
// programs seldom run, instead of wherever the linker would put it (at the
// start of the ROM, say, where they nearly always run). Cpu names the record
// itself: a constant reference, compiled as a direct address.
constexpr size_t CpuPageOffset = 0xFE0;
struct alignas(4096) CpuPageLayout {
  uint8_t Lead[CpuPageOffset];
  M6502 Record;
};
extern CpuPageLayout CpuPage;
inline constexpr M6502& Cpu = CpuPage.Record;
// Base cost of each opcode in cycles; a taken branch adds one, nothing else does.
extern const uint8_t CycleTable[256];
// FlagZ for 0, FlagN for 0x80..0xFF, else 0. An array object rather than a
// plain C array so that a constexpr function can compute it.
extern const std::array<uint8_t, 256> ZnFlagTable;

// Prints "Boom! ..." and ends the run through EndProcessFatally (fatal.h).
[[noreturn]] void OnBadOpcode();

