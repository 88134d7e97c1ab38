// The two machines quavox runs, the minimal one and the real console
// ("-tia"), as one record each of the procedures that differ between them:
// how a cartridge loads, how the machine resets, how it renders, and the bus
// that quavox-cpu runs a program on.
//
// The machine is chosen once at startup, by "-tia" (or quavox-cpu's --bus),
// before the load, and fitted to the loaded cartridge (FitMachine); from then
// on nothing asks which machine it is on. RunMachine is written by the main
// thread at startup, before any other thread exists, and only read after.
#pragma once
#include <cstdint>

#include "console.h"
#include "step.h"

struct Machine {
  const char* BusName;     // quavox-cpu's --bus name: "console", "tia"
  int32_t CyclesPerSecond;  // its clock
  // Loads the ROM or cartridge at path and says what it loaded, in the
  // scheme `forced` where one is given ("-bs"; the minimal machine takes
  // none). Prints its own message and returns false on failure.
  bool (*Load)(const char* path, const BankScheme* forced, Cartridge& loaded);
  // Cpu, and the console around it, in their power-on state for the loaded
  // cartridge, CycleCount from CyclePeriod.
  void (*Reset)(const Cartridge& loaded);
  // RenderSamples on this machine (sound.h).
  int32_t (*Render)(int32_t frames, int16_t* out);
  // quavox-cpu's run of Cpu on this machine's bus until `stop` says so, in the
  // design's mode ([0]) or the NMOS chip's ([1]).
  void (*RunProgram[2])(ProgramStop& stop);
  // The same machine on a bus that spares every access the look for a hot
  // spot, for a cartridge without banks; none where there is nothing to spare.
  const Machine* WithoutBanks;
};

extern const Machine MinimalMachine;
extern const Machine RealConsoleMachine;

// The machine quavox-cpu's --bus names, or none.
const Machine* MachineWithBus(const char* busName);
// The machine to run a loaded cartridge on: `machine` itself, or its faster
// form where the cartridge has no banks and no input changes while it runs
// ("-press"): that form's bus reads the joystick's button up, always
// (real_console.h).
const Machine& FitMachine(const Machine& machine, const Cartridge& loaded, bool inputsChange);

// The run's machine, fitted to its cartridge; RenderSamples renders on it.
extern const Machine* RunMachine;
