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
#include <atomic>
#include <cstdint>

struct M6502 {
  uint8_t A, P, X, Y, S;
  uint16_t PC;
  int64_t CyclePeriod;
  std::atomic<int64_t> CycleCount;
};

extern M6502 Cpu;
extern const uint8_t CycleTable[256];
extern const uint8_t ZnFlagTable[256];

void ResetCpu(M6502& cpu);
void StepCpu(M6502& cpu);

// Prints "Boom! ..." and ends the process with exit code 1.
[[noreturn]] void OnBadOpcode();

// Every fatal end during a run (an opcode without an implementation, a
// failed event signal) goes through here: BeforeFatalExit, when set, completes
// the recording and restores the terminal; then standard output is flushed and
// the process ends at once with exit code 1, from whichever thread called.
extern void (*BeforeFatalExit)();
[[noreturn]] void EndProcessFatally();
