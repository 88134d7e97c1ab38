// The player's processor: the core (cpu/core.h) on the console bus (bus.h).
//
// ResetCpu runs once on the main thread at startup; StepCpu only on the thread
// that renders. StepCpu is inline so that the sample generator's loop runs the
// one instruction switch directly, without a call for every instruction: on
// this kind of machine a call costs about as much as a simple instruction.
#pragma once
#include "bus.h"
#include "core.h"
#include "cpu.h"

// Registers to their reset state, PC from the reset vector, CycleCount from
// CyclePeriod.
void ResetCpu(M6502& cpu);

inline void StepCpu(M6502& cpu) { StepOn<ConsoleBus>(cpu); }
