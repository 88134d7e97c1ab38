#include "tv_system.h"

#include "step.h"

const char* TvSystemName(TvSystem system) { return system == TvSystem::Pal ? "PAL" : "NTSC"; }

namespace {

// QuietRun for the length of a scope, however it is left.
struct QuietScope {
  QuietScope() { QuietRun = true; }
  ~QuietScope() { QuietRun = false; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
};

}  // namespace

// One instruction a call, so that every VSYNC start is seen on its own: the
// stretch is at most two seconds of the console, some 700,000 instructions,
// and a call costs little more than the instruction. The run is the one the
// player already has for quavox-cpu, so the stretch adds no copy of the core.
FrameCount MeasureFrames(const Cartridge& loaded, ProgramRun run) {
  QuietScope quiet;
  ResetRealConsole(Cpu, loaded);
  const TiaChip& tia = Cpu.Chips->Tia;
  const int64_t origin = Cpu.CyclePeriod;
  int64_t seen = 0;
  FrameCount count;
  try {
    while (count.Frames < FramesMeasured && origin - Cpu.CycleCount < StretchCycles) {
      const int64_t before = tia.LastVsyncStart;
      ProgramStop one{1, 1, 1, 0, nullptr};
      run(one);
      if (tia.VsyncStarts == seen) continue;
      if (seen > 0) {
        count.Frames++;
        if ((before - tia.LastVsyncStart) / CyclesPerScanLine >= PalFrameLines) count.PalFrames++;
      }
      seen = tia.VsyncStarts;
    }
  } catch (const QuietRunHalted&) {
    // What the run had counted went with it: a program that halts in the
    // stretch is NTSC whatever its frames were.
    FrameCount halted;
    halted.Halted = true;
    return halted;
  }
  return count;
}

TvSystem FrameSystem(const FrameCount& frames) {
  if (frames.Halted) return TvSystem::Ntsc;
  return 2 * frames.PalFrames > frames.Frames ? TvSystem::Pal : TvSystem::Ntsc;
}
