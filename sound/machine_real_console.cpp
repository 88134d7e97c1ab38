// The real console ("-tia"): the NMOS processor on the real console's bus
// (real_console.h), its sound the TIA's two channels. Its renders are
// compiled apart (machine_real_console.h); quavox-cpu's runs are here.
#include "machine.h"
#include "machine_real_console.h"

namespace {

void Reset(const Cartridge& loaded) { ResetRealConsole(Cpu, loaded); }

// quavox-cpu runs every cartridge on the general bus.
template <CpuMode Mode>
void RunProgram(ProgramStop& stop) {
  RunOn<RealConsoleBus, Mode>(Cpu, stop);
}

const Machine FixedCartridgeMachine{"tia", CpuCyclesPerSecond, LoadCartridge, Reset, RenderFixedCartridge,
                                    {RunProgram<CpuMode::Design>, RunProgram<CpuMode::Nmos>}, nullptr};

}  // namespace

const Machine RealConsoleMachine{"tia", CpuCyclesPerSecond, LoadCartridge, Reset, RenderRealConsole,
                                 {RunProgram<CpuMode::Design>, RunProgram<CpuMode::Nmos>}, &FixedCartridgeMachine};
