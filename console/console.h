// The console: its whole 16-bit address space as one flat array, and the
// state of the machine that runs in it.
//
// Owns MemoryImage, RomSize and RomAddress. LoadRom (or, under "-tia",
// LoadCartridge) runs once on the main thread at startup, before the
// processor is reset; from then on only the bus (bus.h, or real_console.h)
// changes the image, on the thread that runs the processor. The minimal
// machine's sample generator reads the AUDV0/AUDV1 cells directly.
//
// Layout: 0x00..0x3F the minimal machine's TIA register cells (the last value
// written, masked), 0x40..0x7F never written, 0x80..0xFF RAM,
// RomAddress..0xFFFF the ROM, flush with the top. On the minimal machine
// 0x100..0x1FF is the stack page (storage of its own, not a mirror of RAM)
// and nothing else between is written. The real console keeps its TIA's
// registers and its cartridge in its chips (ConsoleChips, cartridge.h),
// reaches its RAM through mirrors and uses nothing of the image but the RAM.
#pragma once
#include <cstdint>

#include "cartridge.h"
#include "console_inputs.h"
#include "cpu.h"
#include "tia_audio.h"

constexpr int32_t MemoryImageSize = 0x10000;
constexpr int32_t MaxRomSize = 0x1000;

extern uint8_t MemoryImage[MemoryImageSize];
extern int32_t RomSize;     // 1..4096 after a successful load (a cartridge's size under "-tia"), else 0
extern int32_t RomAddress;  // 0x10000 - RomSize (0 for a cartridge of 64 KiB or more)

// What a loader loaded, for the reset (step.h); nothing else keeps it. The
// minimal machine's ROM is in MemoryImage, at RomAddress..0xFFFF; the real
// console's cartridge in CartridgeRom (cartridge.h), whose scheme this names.
struct Cartridge {
  BankScheme Scheme = BankScheme::K4;
};

// Clears the image, then loads the file flush with 0xFFFF. Prints its own
// message and returns false on failure; the image is all zero after a file
// that cannot be opened or is refused for its length. The minimal machine's
// ROM has no banks.
bool LoadRom(const char* path);

// The real console's loader ("-tia"): the file into CartridgeRom, the rest of
// the array cleared, a 2 KiB image twice over. Its scheme is `forced` where
// given, whatever the image; otherwise the one the image is recognised as
// (cartridge_detect.cpp). Prints its own message and returns false for a
// file that cannot be read, an image no scheme takes, or a scheme quavox does
// not run. RomSize is the image's size, RomAddress where it would start if it
// ended at 0xFFFF (0 for an image of 64 KiB or more), for the startup header.
bool LoadCartridge(const char* path, const BankScheme* forced, Cartridge& loaded);

// The RIOT's timer and ports (real_console.h names its registers).
struct RiotChip {
  // The timer, loaded with TimerValue when CycleCount was TimerStart,
  // counting down every 1 << TimerShift cycles; its state at any moment is
  // worked out from the count (real_console.cpp).
  int64_t TimerStart;
  uint8_t TimerValue;
  uint8_t TimerShift;
  // The port registers in the order A1-A0 selects them: SWCHA's output
  // register, SWACNT, SWCHB's output register, SWBCNT.
  uint8_t Ports[4];
  // What the joystick and the switches drive into the ports, and the
  // joystick's button into the TIA's INPT4 (console_inputs.h). Kept with the
  // RIOT, whose reads are handed the RIOT's record alone.
  ConsoleInputs Inputs;
};

// The parts of the real console that keep state of their own: the
// cartridge (cartridge.h), the RIOT with the inputs, and the TIA with its
// audio channels (tia_audio.h). The RIOT's RAM is MemoryImage[0x80..0xFF].
struct ConsoleChips {
  CartridgeChip Cartridge;
  RiotChip Riot;
  TiaChip Tia;
};

// The machine's state: the processor's record and, for the real console
// ("-tia"), the parts of the console that keep state of their own. The buses
// receive it with every access (bus.h, real_console.h); the minimal machine
// uses the record alone.
//
// Reset once on the main thread before the rendering thread starts; from then
// on only the rendering thread steps it, reads and writes its fields.
struct ConsoleState : M6502 {
  // The byte of the bus's last access, read or write: what the TIA's reads
  // find in the bits that it does not drive.
  uint8_t DataBus;
  // The chips are reached through the state, not held in it. A run of the
  // processor works on a copy of the state (core.h: Run); the chips'
  // procedures out of line are handed the chips and the count, never the
  // copy itself, so that the whole copy stays in host registers. The copy
  // shares the chips with the state it was made from.
  ConsoleChips* Chips;
};

// The player's processor and the console around it: the one console state.
// A run of the processor works on a copy of it and writes it back at its end
// (core.h: Run).
extern ConsoleState Cpu;
