// The 6502 core: the processor record and the constant tables. The
// instructions themselves are in core.h, written over any bus; the core knows
// no machine. The player's processor is the core on the console's bus
// (console/step.h), and its record is part of the console's state
// (console/console.h: Cpu).
//
// CycleCount counts down from CyclePeriod (0 in a run) by each instruction's
// cost, so -CycleCount is the elapsed processor time. It is 64 bits wide and
// never wraps in a run. Only the thread that steps the record reads or writes
// it; the sample generator hands a copy to other threads (sound.h).
#pragma once
#include <array>
#include <cstdint>

struct M6502 {
  uint8_t A, P, X, Y, S;
  uint16_t PC;
  int64_t CyclePeriod;
  int64_t CycleCount;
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

// Base cost of each opcode in cycles, in the design's mode: a taken branch
// adds one, nothing else does.
extern const uint8_t CycleTable[256];
// The same as the NMOS chip counts it: an indexed read or a taken branch that
// crosses a page adds one more (core.h).
extern const uint8_t NmosCycleTable[256];
// FlagZ for 0, FlagN for 0x80..0xFF, else 0. An array object rather than a
// plain C array so that a constexpr function can compute it.
extern const std::array<uint8_t, 256> ZnFlagTable;

// Prints "Boom! ..." on standard output and, on standard error, the opcode
// and the address it was fetched from; then ends the run through
// EndProcessFatally (fatal.h). In a quiet run it prints nothing and throws
// QuietRunHalted instead, which ends only that run.
[[noreturn]] void OnBadOpcode(uint8_t opcode, uint16_t address);

// A quiet run is a trial of the program before the run proper, which
// follows it from a fresh power-on (console/tv_system.h): nothing it meets
// may be printed or end the process. Set and cleared on the main thread,
// before any other thread exists; the refused writes' reports (bus.h) keep
// quiet too while it is set.
extern bool QuietRun;
struct QuietRunHalted {};

