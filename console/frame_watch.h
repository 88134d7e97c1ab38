// The loop watch ("-loops"): the program's state at every frame boundary,
// kept in a table, and the first boundary whose state equals an earlier one.
//
// A program cannot read the TIA's audio counters, so what decides its
// future writes is its own visible state: the processor's registers, the
// RIOT's RAM, timer and ports, the cartridge's banks, RAM and chip (DPC's
// fetchers, random number and oscillator), the TIA's write registers, the
// byte left on the data bus (the TIA's reads return its undriven bits) and
// the position in the line. Where that state at one boundary equals the
// state at an earlier one, the program repeats what it did between them
// forever: the song loops. The audio channels' counters, and an AUDC or
// AUDF write still waiting for the next tick, are not compared: the program
// cannot read them, and the pending write's value is in the write registers
// already. Times are kept relative to the moment of the
// boundary (the timer's count since its load, the line's cycle, DPC's
// oscillator brought up to that moment), so that two boundaries far apart
// in time compare equal when the program cannot tell them apart.
//
// The boundaries are the program's VSYNC starts on the real console, taken
// by the bus at the write that makes the start (real_console.h: a store's
// write is its instruction's last act, so the state is the one the
// instruction leaves; the first of the NMOS chip's two writes of a
// read-modify-write leaves the rest of its instruction to come, which the
// byte written, compared as the data bus's, decides); for a program that
// has not written VSYNC, and on the
// minimal machine, they are whole frames of the TV system: the render ends
// a call of the run at the first sample at or after the frame's start and
// takes the state there (sound.cpp), outside the run, so that the run's
// code is the same with the watch and without. Neither point depends on
// anything but the program, but the second does on the sample clock where a
// frame is not a whole number of samples (at 62,880 Hz it is: 1,048).
//
// Exactness: a table of hashes finds the candidates, and a match is declared
// only when the whole state equals the candidate's, byte for byte. Memory:
// each boundary keeps its state (288 bytes on the real console, 464 on the
// minimal machine); the cartridge's RAM is kept in pages of 256 bytes, a
// page shared with the boundary before where it has not changed. The table
// stops growing at FrameWatchBudget bytes: from then on each boundary is
// still compared with those kept, but is not kept itself (a loop that starts
// later is then not found). 30 minutes of NTSC frames (108,000) need about
// 40 MiB without cartridge RAM.
//
// Threads: StartFrameWatch and StopFrameWatch on the main thread while no
// other runs; the watch itself on the thread that renders. LoopFound is the
// one flag another thread reads: Loop is complete once it is set.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console.h"

// The bus's question at a VSYNC start: is the watch on?
extern bool FrameWatchOn;
// The elapsed cycle from which boundaries count for a loop: the program's
// inputs are part of its state, so no loop is declared from a boundary
// before the last change of an input ("-press": its last change's elapsed
// cycle). 0: from power-on. Set on the main thread before StartFrameWatch.
extern int64_t FrameWatchFromCycle;
// The cycle count of the next TV frame's start, where the render next
// takes the state (WatchTvFrame); INT64_MIN while the watch is off.
extern int64_t NextTvFrameWatch;

constexpr size_t FrameWatchBudget = size_t{256} << 20;

struct FoundLoop {
  int64_t StartCycle;    // elapsed cycles at the loop's first boundary
  int64_t LengthCycles;  // from there to the boundary where it repeats
  int64_t Frames;        // the boundaries in one loop
};
extern FoundLoop Loop;
extern std::atomic<bool> LoopFound;

// Starts the watch, with an empty table, on the real console (its
// cartridge of `scheme`) or the minimal machine, reset at `cyclePeriod`,
// whose TV frames are `tvFrameCycles` long.
void StartFrameWatch(bool realConsole, BankScheme scheme, int64_t cyclePeriod, int64_t tvFrameCycles);
// Ends the watch and frees its table.
void StopFrameWatch();
// The bytes the table holds.
size_t FrameWatchBytes();

// A VSYNC start on the real console, from the bus: the registers, the byte
// on the data bus, and the count of the write.
[[gnu::noinline]] void WatchConsoleFrame(ConsoleChips* chips, uint8_t a, uint8_t x, uint8_t y, uint8_t p,
                                         uint8_t s, uint16_t pc, uint8_t dataBus, int64_t cyclePeriod,
                                         int64_t count);
// A TV frame's start, from the render (sound.cpp) between two calls of the
// run, after the instruction that made the frame's first sample at or after
// the start due: on the real console only while the program has never
// written VSYNC, and on the minimal machine. Moves NextTvFrameWatch on.
void WatchTvFrame(const ConsoleState& state);
