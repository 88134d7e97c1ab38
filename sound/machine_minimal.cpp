// The minimal machine: the design's processor on the console bus (bus.h),
// its DAC the AUDV0 and AUDV1 cells.
#include <string_view>

#include "machine.h"
#include "sound_internal.h"

namespace {

struct OnMinimalMachine {
  static M6502& State() { return Cpu; }
  template <class Until>
  static void Run(Until& until) {
    RunCpu(Cpu, until);
  }
  // The volume registers' cells as the last instruction left them, which
  // the bus keeps masked to 0..15.
  [[gnu::always_inline]] static void Levels(const M6502&, int64_t, int& left, int& right) {
    left = MemoryImage[AUDV0];
    right = MemoryImage[AUDV1];
  }
};

bool Load(const char* path, const BankScheme*, Cartridge& loaded) {
  loaded = Cartridge{};
  return LoadRom(path);
}

void Reset(const Cartridge&) { ResetCpu(Cpu); }

template <CpuMode Mode>
void RunProgram(ProgramStop& stop) {
  RunOn<ConsoleBus, Mode>(static_cast<M6502&>(Cpu), stop);
}

}  // namespace

const Machine MinimalMachine{"console", CpuCyclesPerSecond, Load, Reset, RenderOn<OnMinimalMachine>,
                             {RunProgram<CpuMode::Design>, RunProgram<CpuMode::Nmos>}, nullptr};

const Machine* RunMachine = &MinimalMachine;

const Machine* MachineWithBus(const char* busName) {
  for (const Machine* machine : {&MinimalMachine, &RealConsoleMachine}) {
    if (std::string_view(machine->BusName) == busName) return machine;
  }
  return nullptr;
}

const Machine& FitMachine(const Machine& machine, const Cartridge& loaded, bool inputsChange) {
  return !HasBanks(loaded.Scheme) && !inputsChange && machine.WithoutBanks ? *machine.WithoutBanks : machine;
}
