// The player's processor: the core (cpu/core.h) on the console bus (bus.h),
// or under "-tia" the NMOS core on the real console's bus (real_console.h).
//
// ResetCpu runs once on the main thread at startup; StepCpu and RunCpu only on
// the thread that renders. The sample generator runs the processor with
// RunCpu, one call for a whole block of frames: on this kind of machine a call
// for every instruction would cost about as much as the instruction. StepCpu,
// one instruction per call, is for the tests.
#pragma once
#include "bus.h"
#include "console.h"
#include "core.h"
#include "cpu.h"
#include "real_console.h"

// Registers to their reset state, PC from the reset vector, CycleCount from
// CyclePeriod.
void ResetCpu(M6502& cpu);

inline void StepCpu(M6502& cpu) { StepOn<ConsoleBus>(cpu); }

// The real console ("-tia"), the NMOS processor on its bus (real_console.h):
// ResetRealConsole puts the console's chips in their power-on state (the
// cartridge's bank by CartridgeScheme, the timer, the ports, no write
// reported yet), then resets the processor as ResetCpu does, its reset vector
// read from the power-on bank. Same threads as ResetCpu and StepCpu.
void ResetRealConsole(ConsoleState& state);

inline void StepRealConsole(ConsoleState& state) { StepOn<RealConsoleBus, CpuMode::Nmos>(state); }

// The same processors run until `until` says stop after an instruction
// (core.h: Run).
template <class Until>
void RunCpu(M6502& cpu, Until& until) {
  RunOn<ConsoleBus>(cpu, until);
}
template <class Until>
void RunRealConsole(ConsoleState& state, Until& until) {
  RunOn<RealConsoleBus, CpuMode::Nmos>(state, until);
}
// The same for a cartridge without banks (CartridgeScheme None), faster.
template <class Until>
void RunFixedCartridge(ConsoleState& state, Until& until) {
  RunOn<FixedCartridgeBus, CpuMode::Nmos>(state, until);
}
