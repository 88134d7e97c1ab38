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

// The stretch runs on the processor the player already has for quavox-cpu,
// so that it adds no copy of the core, and looks at the frames every
// RecentStarts instructions: the TIA keeps the counts of that many starts.
FrameCount MeasureFrames(const Cartridge& loaded, ProgramRun run) {
  QuietScope quiet;
  ResetRealConsole(Cpu, loaded);
  const TiaChip& tia = Cpu.Chips->Tia;
  const int64_t origin = Cpu.CyclePeriod;
  int64_t seen = 0;  // the starts looked at
  FrameCount count;
  try {
    while (count.Frames < FramesMeasured && origin - Cpu.CycleCount < StretchCycles) {
      ProgramStop block{TiaChip::RecentStarts, TiaChip::RecentStarts, TiaChip::RecentStarts, 0, nullptr};
      run(block);
      for (; seen < tia.VsyncStarts && count.Frames < FramesMeasured; seen++) {
        if (seen == 0) continue;  // the first start ends no frame
        const int64_t from = tia.RecentVsyncStarts[(seen - 1) % TiaChip::RecentStarts];
        const int64_t to = tia.RecentVsyncStarts[seen % TiaChip::RecentStarts];
        count.Frames++;
        if ((from - to) / CyclesPerScanLine >= PalFrameLines) count.PalFrames++;
      }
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
