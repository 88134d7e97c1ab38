// The 6502 core: the processor record, the reset and the one-instruction step.
//
// Owns Cpu and the two constant tables. ResetCpu runs once on the main thread
// before the timing thread starts; from then on only the thread that renders
// sound calls StepCpu. Every memory access goes through ReadBus/WriteBus.
// StepCpu never allocates, locks or prints, except on the fatal path of an
// opcode without an implementation.
//
// CycleCount counts down from CyclePeriod (0 in a run) by each instruction's
// cost, so -CycleCount is the elapsed processor time. It is 64 bits wide and
// never wraps in a run. The main thread reads it for its spinner while the
// core changes it, so it is a relaxed atomic: plain loads and stores on x86.
#pragma once
#include <array>
#include <atomic>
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

extern M6502 Cpu;
// Base cost of each opcode in cycles; a taken branch adds one, nothing else does.
extern const uint8_t CycleTable[256];
// FlagZ for 0, FlagN for 0x80..0xFF, else 0. An array object rather than a
// plain C array so that a constexpr function can compute it.
extern const std::array<uint8_t, 256> ZnFlagTable;

// Both work on the console bus (bus.h); core.h holds the same instructions
// over any other bus, for the processor test runner. StepCpu is in step.h.
void ResetCpu(M6502& cpu);

// Prints "Boom! ..." and ends the process with exit code 1.
[[noreturn]] void OnBadOpcode();

// Every fatal end during a run (an opcode without an implementation, a
// failed event signal) goes through here: BeforeFatalExit, when set, completes
// the recording and restores the terminal; then standard output is flushed and
// the process ends at once with exit code 1, from whichever thread called.
extern void (*BeforeFatalExit)();
[[noreturn]] void EndProcessFatally();

