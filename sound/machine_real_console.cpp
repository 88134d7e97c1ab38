// The real console ("-tia"): the NMOS processor on the real console's bus
// (real_console.h), its sound the TIA's two channels.
#include "machine.h"
#include "sound_internal.h"

namespace {

// The channels as they stand at the frame's time, or at the last audio
// register write if that came later.
struct OnTiaChannels {
  static ConsoleState& State() { return Cpu; }
  [[gnu::always_inline]] static void Levels(ConsoleState& state, int64_t due, int& left, int& right) {
    TiaChip& tia = state.Chips->Tia;
    AdvanceTiaAudio(tia, due);
    left = tia.Audio.Channels[0].Level;
    right = tia.Audio.Channels[1].Level;
  }
};
struct OnRealConsole : OnTiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunRealConsole(Cpu, until);
  }
};
struct OnFixedCartridge : OnTiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunFixedCartridge(Cpu, until);
  }
};

void Reset(const Cartridge& loaded) { ResetRealConsole(Cpu, loaded); }

// quavox-cpu runs every cartridge on the general bus.
template <CpuMode Mode>
void RunProgram(ProgramStop& stop) {
  RunOn<RealConsoleBus, Mode>(Cpu, stop);
}

const Machine FixedCartridgeMachine{"tia", CpuCyclesPerSecond, LoadCartridge, Reset, RenderOn<OnFixedCartridge>,
                                    {RunProgram<CpuMode::Design>, RunProgram<CpuMode::Nmos>}, nullptr};

}  // namespace

const Machine RealConsoleMachine{"tia", CpuCyclesPerSecond, LoadCartridge, Reset, RenderOn<OnRealConsole>,
                                 {RunProgram<CpuMode::Design>, RunProgram<CpuMode::Nmos>}, &FixedCartridgeMachine};
