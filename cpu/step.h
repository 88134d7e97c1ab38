// StepCpu: the player's one-instruction step, the core (core.h) on the
// console bus (bus.h).
//
// It is inline so that the sample generator's loop runs the one instruction
// switch directly, without a call for every instruction: on this kind of
// machine a call costs about as much as a simple instruction.
#pragma once
#include "bus.h"
#include "core.h"
#include "cpu.h"

inline void StepCpu(M6502& cpu) { StepOn<ConsoleBus>(cpu); }
