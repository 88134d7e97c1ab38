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
// RomAddress..0xFFFF the ROM or cartridge, flush with the top. On the minimal
// machine 0x100..0x1FF is the stack page (storage of its own, not a mirror of
// RAM) and nothing else between is written. The real console keeps its TIA's
// registers in its chips (ConsoleChips), reaches its RAM through mirrors and
// leaves 0x00..0x7F and 0x100..RomAddress unwritten.
#pragma once
#include <cstdint>

#include "cpu.h"
#include "tia_audio.h"

constexpr int32_t MemoryImageSize = 0x10000;
constexpr int32_t MaxRomSize = 0x1000;

extern uint8_t MemoryImage[MemoryImageSize];
extern int32_t RomSize;     // 1..4096 after a successful load (up to 32768 for a cartridge), else 0
extern int32_t RomAddress;  // 0x10000 - RomSize

// How the real console's cartridge switches its 4 KiB banks, by its size:
// none (2 or 4 KiB), F8 (8 KiB), F6 (16 KiB), F4 (32 KiB).
enum class BankScheme : uint8_t { None, F8, F6, F4 };

// What a loader loaded: the image is in MemoryImage, at RomAddress..0xFFFF,
// and this describes the cartridge it came from. The reset takes it
// (step.h); nothing else keeps it.
struct Cartridge {
  BankScheme Scheme = BankScheme::None;
};

// Clears the image, then loads the file flush with 0xFFFF. Prints its own
// message and returns false on failure; the image is all zero after a file
// that cannot be opened or is refused for its length. The minimal machine's
// ROM has no banks.
bool LoadRom(const char* path);

// The real console's loader ("-tia"): as LoadRom, but for a cartridge of
// exactly 2, 4, 8, 16 or 32 KiB, flush with 0xFFFF; a 2 KiB one also fills
// 0xF000..0xF7FF, as its mirror. Its size gives its bank scheme.
bool LoadCartridge(const char* path, Cartridge& loaded);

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
};

// The parts of the real console that the processor reaches only now and
// then: the RIOT, and the TIA with its audio channels (tia_audio.h). The
// RIOT's RAM is MemoryImage[0x80..0xFF].
struct ConsoleChips {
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
  // The cartridge: read by nearly every access, so kept beside the record, in
  // its cache line. A hot spot is (address & 0x1FFF) - FirstHotSpot below
  // HotSpots, which is 0 for a cartridge without banks.
  int32_t BankStart;      // where the selected 4 KiB bank starts in MemoryImage
  uint16_t FirstHotSpot;  // the hot spot that selects bank 0
  uint16_t HotSpots;      // one per bank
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
