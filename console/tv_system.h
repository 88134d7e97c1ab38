// The real console's TV systems ("-tv"), and how a program's own frames
// tell which one it was written for.
//
// NTSC and PAL consoles run the same 76-cycle lines; what differs is the
// number of lines the program draws in a frame and the frames the set shows
// in a second, and with them the processor's clock: 262 lines at 60 frames
// (1,194,720 cycles a second) and 312 lines at 50 (1,185,600). The program
// counts its frames in lines, so a PAL program run at the NTSC clock plays
// sharp and fast: only the clock of its sound needs to change.
//
// A frame runs from one VSYNC start to the next. A VSYNC start is a write to
// VSYNC (TIA register 0, at any mirror) with bit 1 set when the write before
// it had bit 1 clear, or when VSYNC has not been written since power-on; its
// time is the end of its instruction, as every access is timed. A frame is
// measured in whole lines, its cycles / 76 rounded down.
#pragma once
#include <cstdint>

#include "bus.h"
#include "console.h"

struct ProgramStop;  // step.h

enum class TvSystem : uint8_t { Ntsc, Pal };

constexpr int32_t NtscLinesPerFrame = 262;
constexpr int32_t PalLinesPerFrame = 312;
constexpr int32_t CyclesPerSecondOf(TvSystem system) {
  return system == TvSystem::Pal ? CyclesPerScanLine * PalLinesPerFrame * 50
                                 : CyclesPerScanLine * NtscLinesPerFrame * 60;
}
// "NTSC", "PAL": as the startup header names them.
const char* TvSystemName(TvSystem system);

// A frame this many lines long or longer is a PAL frame: halfway from NTSC's
// 262 lines to PAL's 312, so that a program a few lines off either count is
// still placed with it.
constexpr int32_t PalFrameLines = 287;

// How long the stretch that decides is: from power-on until FramesMeasured
// frames have ended (the VSYNC start after the last of them), or
// StretchCycles have run, whichever comes first.
constexpr int32_t FramesMeasured = 10;
constexpr int64_t StretchCycles = 2 * int64_t{CyclesPerScanLine} * NtscLinesPerFrame * 60;  // 2 s of NTSC

// The frames of the stretch, as FrameSystem measured them.
struct FrameCount {
  int32_t Frames = 0;     // frames measured, 0..FramesMeasured
  int32_t PalFrames = 0;  // those of PalFrameLines or more
  bool Halted = false;    // the program reached an opcode that halts the chip
};

// Runs the stretch of the loaded cartridge on Cpu, from its power-on
// (ResetRealConsole, with Cpu.CyclePeriod as it stands), through `run`, the
// NMOS processor on the real console's general bus until its stop says so;
// quietly: a write that would be reported and an opcode that halts the chip
// print nothing (the opcode ends the stretch instead of the process). The
// console is left where the stretch ended: power it on again before the run.
using ProgramRun = void (*)(ProgramStop& stop);
FrameCount MeasureFrames(const Cartridge& loaded, ProgramRun run);

// PAL where most of the stretch's frames are PAL frames; NTSC where they are
// not, where the program never started two frames, and where it halted the
// chip in the stretch (its run then ends as it would have).
TvSystem FrameSystem(const FrameCount& frames);
