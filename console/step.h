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
// cartridge's bank by its scheme, the RIOT's RAM cleared, the timer, the
// ports, the TIA, no write reported yet), then resets the processor as ResetCpu does, its reset vector
// read from the power-on bank. Same threads as ResetCpu and StepCpu.
void ResetRealConsole(ConsoleState& state, const Cartridge& cartridge);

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
// The same for a cartridge without banks (2K or 4K), faster.
template <class Until>
void RunFixedCartridge(ConsoleState& state, Until& until) {
  CopyRamToFixedCartridgeReads();
  RunOn<FixedCartridgeBus, CpuMode::Nmos>(state, until);
}

// What ends a quavox-cpu run: a trap (a jump or branch to itself, the
// program's way of saying it is done) or Limit instructions. With a trace,
// Trace prints the registers before every instruction (the first one by the
// run's caller); it is handed them one by one, so that the run's own record
// is never used whole and stays where the compiler keeps it, in host
// registers. An instruction costs a count down to the next look (at the
// limit without the trace, after every instruction with it); a branch, a
// jump, a call or a return also a compare for the trap.
struct ProgramStop {
  using TraceLine = void (*)(uint8_t a, uint8_t p, uint8_t x, uint8_t y, uint8_t s, uint16_t pc,
                             int64_t cycleCount, uint8_t shownP);
  int64_t Limit;
  int64_t LookAt;  // the instruction after which the limit and the trace are looked at
  int64_t Left;    // instructions until then
  uint8_t ShownP;  // the bits of P a trace line shows set whatever P holds
  TraceLine Trace;

  int64_t Instructions() const { return LookAt - Left; }
  template <class State>
  bool operator()(State& cpu, uint16_t) {
    if (--Left != 0) [[likely]] return false;
    if (LookAt >= Limit) return true;
    Trace(cpu.A, cpu.P, cpu.X, cpu.Y, cpu.S, cpu.PC, cpu.CycleCount, ShownP);
    LookAt++;
    Left = 1;
    return false;
  }
  template <class State>
  bool AfterJump(State& cpu, uint16_t start) {
    if (cpu.PC == start) [[unlikely]] {
      Left--;
      return true;
    }
    return (*this)(cpu, start);
  }
};

// quavox-cpu's runs on the general bus and the instructions that the bus
// without banks has it run alone share one copy of its run, made in
// real_console.cpp.
extern template void Core<RealConsoleBus, CpuMode::Nmos>::Run<ProgramStop>(ConsoleState&, ProgramStop&);
