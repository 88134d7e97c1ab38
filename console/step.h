// The player's processor: the core (cpu/core.h) on the console bus (bus.h),
// or under "-tia" the NMOS core on the real console's bus (real_console.h).
//
// ResetCpu runs once on the main thread at startup; StepCpu only on the thread
// that renders. StepCpu is inline so that the sample generator's loop runs the
// one instruction switch directly, without a call for every instruction: on
// this kind of machine a call costs about as much as a simple instruction.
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
// The same for a cartridge without banks (CartridgeScheme None), faster.
inline void StepFixedCartridge(ConsoleState& state) { StepOn<FixedCartridgeBus, CpuMode::Nmos>(state); }
