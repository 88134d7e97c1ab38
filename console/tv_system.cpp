#include "tv_system.h"

#include "step.h"

const char* TvSystemName(TvSystem system) { return system == TvSystem::Pal ? "PAL" : "NTSC"; }

namespace {

// Looked at after every instruction: VSYNC's bit 1 as the instruction left
// it. An instruction writes VSYNC at most once, but for a read-modify-write,
// whose two writes come at one count; its second write is the one that
// counts.
struct FrameWatch {
  explicit FrameWatch(int64_t powerOn) : origin(powerOn) {}

  int64_t origin;           // the power-on count
  int64_t lastStart = 0;    // the count of the last VSYNC start
  bool started = false;     // whether there was one
  bool syncing = false;     // bit 1 as the last write left it; clear at power-on
  FrameCount count;

  bool operator()(ConsoleState& cpu, uint16_t) {
    const bool sync = (cpu.Chips->Tia.WriteRegisters[VSYNC] & 0x02) != 0;
    if (sync && !syncing) {
      if (started) {
        const int64_t lines = (lastStart - cpu.CycleCount) / CyclesPerScanLine;
        count.Frames++;
        if (lines >= PalFrameLines) count.PalFrames++;
      }
      started = true;
      lastStart = cpu.CycleCount;
    }
    syncing = sync;
    return count.Frames >= FramesMeasured || origin - cpu.CycleCount >= StretchCycles;
  }
};

// QuietRun for the length of a scope, however it is left.
struct QuietScope {
  QuietScope() { QuietRun = true; }
  ~QuietScope() { QuietRun = false; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
};

}  // namespace

// The general bus serves every scheme; the stretch is short enough that
// the faster one for a cartridge without banks would save nothing worth a
// copy of the core.
FrameCount MeasureFrames(ConsoleState& state, const Cartridge& loaded) {
  QuietScope quiet;
  ResetRealConsole(state, loaded);
  FrameWatch watch(state.CyclePeriod);
  try {
    RunRealConsole(state, watch);
  } catch (const QuietRunHalted&) {
    // What the run had counted went with it: a program that halts in the
    // stretch is NTSC whatever its frames were.
    FrameCount halted;
    halted.Halted = true;
    return halted;
  }
  return watch.count;
}

TvSystem FrameSystem(const FrameCount& frames) {
  if (frames.Halted) return TvSystem::Ntsc;
  return 2 * frames.PalFrames > frames.Frames ? TvSystem::Pal : TvSystem::Ntsc;
}
