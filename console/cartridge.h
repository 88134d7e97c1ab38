// The real console's cartridge ("-tia"): its ROM image, the scheme by which
// it maps that ROM, and RAM of its own, into the 4 KiB window the 6507 sees
// at $1000-$1FFF, and the state the scheme keeps.
//
// The window is 64 slices of 64 bytes. Each slice reads straight from ROM or
// RAM through a pointer, or is watched: its pointer is null and the scheme's
// Access procedure answers for it. A scheme watches the slices that hold its
// hot spots and its RAM's write port, so that a read anywhere else in the
// window is one table lookup, whatever the scheme. Every write to the window
// goes to Access (a ROM refuses it), and so does every access below $1000
// that matches the scheme's watch (WatchMask, WatchValue): FE's stack
// address, 3F's and 3E's TIA addresses, UA's and 0840's hot spots.
//
// The schemes, as cartridge_schemes.cpp carries them out after the
// reference emulators. D is the data byte of the access; a hot spot switches
// at any access, read or write, at any mirror; a read of a hot spot returns
// the new bank's byte. Cartridge RAM powers on zero. A read of a RAM's write
// port returns what the data bus held, and writes it into the RAM (the
// address alone tells the chip to write); a write to a read port, or to ROM,
// has no effect and is reported.
//
// name  size         window                          switched by                      RAM: write / read port     power-on
// 2K    2K           the 2K twice                    -                                -                          -
// 4K    4K           4K                              -                                -                          -
// F8    8K           4K bank of 2                    $1FF8-$1FF9                      -                          bank 1
// F6    16K          4K bank of 4                    $1FF6-$1FF9                      -                          bank 0
// F4    32K          4K bank of 8                    $1FF4-$1FFB                      -                          bank 0
// F8SC  8K           as F8                           as F8                            128 B $1000 / $1080        bank 1
// F6SC  16K          as F6                           as F6                            128 B $1000 / $1080        bank 0
// F4SC  32K          as F4                           as F4                            128 B $1000 / $1080        bank 0
// EF    64K          4K bank of 16                   $1FE0-$1FEF                      -                          bank 1
// EFSC  64K          as EF                           as EF                            128 B $1000 / $1080        bank 15
// FA    12K          4K bank of 3                    $1FF8-$1FFA                      256 B $1000 / $1100        bank 2
// E0    8K           1K slices 0-2 of 8 banks,       $1FE0-7, $1FE8-F, $1FF0-7:       -                          4, 5, 6
//                    slice 3 fixed to bank 7         slice 0, 1, 2 = address & 7
// E7    8K 12K 16K   2K of ROM or 1K of RAM; a       $1FE0-$1FE7 ROM (the last        1K $1000 / $1400,          bank 0,
//                    256 B RAM page; the last        bank's number: the RAM),         256 B $1800 / $1900        page 0
//                    bank's last 1.5K fixed          $1FE8-$1FEB RAM page
// 3F    8K-512K      2K bank, the last 2K fixed      any write to $00-$3F: bank D     -                          bank 0
// 3E    8K-512K      2K bank or 1K of RAM, the       write $3F: ROM bank D (RAM       32 x 1K $1400 / $1000      bank 0
//                    last 2K fixed                   past the ROM), $3E: RAM bank D
// FE    8K           4K bank of 2                    $01FE, then the next access's    -                          bank 0
//                                                    D5: 1 bank 0, 0 bank 1
// UA    8K           4K bank of 2                    $0220 bank 0, $0240 bank 1       -                          bank 0
//                                                    (A12, A9, A6, A5 decoded)
// UASW  8K           as UA, its banks swapped        $0220 bank 1, $0240 bank 0       -                          bank 0
// 0840  8K           4K bank of 2                    $0800 bank 0, $0840 bank 1       -                          bank 0
//                                                    (A12, A11, A6 decoded)
// DPC   10K          4K bank of 2, and 2K of         $1FF8-$1FF9                      registers $1040 / $1000    bank 1
//                    display data (dpc.h)
//
// How an image is recognised (cartridge_detect.cpp, its rules in the order
// the reference emulator tries them; "sign" = bytes the code holds):
//   2K, 4K        their size; a 4K image that is one 2K twice, an 8K one that is one 4K twice
//   F8, F6, F4    their size, where no other scheme's sign is found
//   F8SC ... F4SC their size, and the RAM's area: in every 4K bank the first 128 bytes equal the next 128
//   EF, EFSC      64K: the tag "EFEF" or "EFSC" in the last 8 bytes, loads of $1FE0 (EFSC with the RAM's area)
//   FA            12K without E7's signs
//   E0, E7        loads and stores of their hot spots (E0: $1FE0, $FFE9, ...; E7: $1FE5, $1FE7, ...)
//   3F, 3E        STA $3F twice; 3E with STA $3E as well (3F at every size but 16K)
//   FE            Activision's calls (JSR $D000; DEC $C5, ...), unless STA $1FF9 appears twice
//   UA, 0840      accesses to $0240/$02C0; two loads of $0800/$0840
//   UASW          never: only forced
//   DPC           its size, 10K to 10K + 256
// The ARM-driven schemes' signatures (DPC+, CDF, BUS, ELF) are recognised
// in their place, so that such an image is refused rather than run. The loader
// (LoadCartridge, console.h) fills the image; ResetCartridge, with the rest of
// the console's reset, puts the scheme's state in its power-on form; from then
// on only the bus, on the thread that runs the processor, changes it.
#pragma once
#include <cstdint>

#include "dpc.h"

// The schemes by their peers' names; 3F, 3E and 0840 begin with a digit, so
// their names here begin with a B (for banks).
enum class BankScheme : uint8_t {
  K2, K4, F8, F6, F4, F8SC, F6SC, F4SC, EF, EFSC, FA, E0, E7, B3F, B3E, FE, UA, UASW, B0840, DPC,
};
constexpr int BankSchemeCount = int(BankScheme::DPC) + 1;

// Whether a scheme maps anything: 2K and 4K are one fixed window.
constexpr bool HasBanks(BankScheme scheme) { return scheme != BankScheme::K2 && scheme != BankScheme::K4; }

// The scheme's name as "-bs" and the startup header spell it; the scheme of
// a name, in any case, or false.
const char* SchemeName(BankScheme scheme);
bool SchemeOfName(const char* name, BankScheme& scheme);

constexpr int CartridgeSliceShift = 6;
constexpr int CartridgeSliceSize = 1 << CartridgeSliceShift;
constexpr int CartridgeSlices = 0x1000 >> CartridgeSliceShift;

// The largest image any scheme takes (3F's and 3E's 256 banks of 2 KiB).
constexpr int32_t MaxCartridgeSize = 0x80000;

// The loaded image, zero beyond its size: a scheme forced onto an image too
// small for it reads zeros there, never past the array.
extern uint8_t CartridgeRom[MaxCartridgeSize];
extern int32_t CartridgeSize;

// The scheme an image of `size` bytes is recognised as, by its size and its
// content, or false where none takes it: a size no scheme comes in, or one
// that only 3F and 3E take, without their stores (cartridge_detect.cpp). An
// image that carries an ARM driver's signature is recognised as what it
// would be without it.
bool DetectScheme(const uint8_t* image, int32_t size, BankScheme& scheme);
// The name of the ARM-driven scheme whose signature the image carries
// ("DPC+", "CDF", "CDFJ", "CDFJ+", "BUS", "ELF"), where it is found before any
// of quavox's own schemes, or null: quavox runs none of them.
const char* ArmSchemeOf(const uint8_t* image, int32_t size);

enum class CartridgeAccess : uint8_t { Read, Write };

struct CartridgeChip;
// A scheme's one procedure for the accesses it watches (above). A read of a
// watched slice returns the byte read; `value` is then what the data bus
// held before it. Any other access passes its data byte, read or written,
// and its result is dropped. `count` is the cycle count of the access.
using CartridgeProcedure = uint8_t (*)(CartridgeChip& cart, uint16_t address, uint8_t value,
                                       CartridgeAccess access, int64_t count);

struct CartridgeChip {
  // Where each slice of the window reads: the byte for its first address, or
  // null where Access answers.
  const uint8_t* Slices[CartridgeSlices];
  // What each slice holds, watched or not, and which are watched (bit n,
  // slice n).
  const uint8_t* Sources[CartridgeSlices];
  uint64_t Watched;
  CartridgeProcedure Access;
  // The accesses below $1000 that go to Access as well (after the chip they
  // address has answered): (address & WatchMask) == WatchValue. A scheme
  // that watches none there has a mask that no address matches.
  uint16_t WatchMask;
  uint16_t WatchValue;
  BankScheme Scheme;
  // The bank (or RAM bank) in each of the scheme's segments, by segment.
  uint16_t Banks[4];
  // FE: an access to $01FE was the last one; the next one's data switches.
  bool Armed;
  // The cartridge's own RAM (the largest: 3E's 32 banks of 1 KiB), zero at
  // power-on.
  uint8_t Ram[0x8000];
  DpcChip Dpc;
};

// A write to the window that the scheme takes nowhere: reported once per
// address, through RefuseWrite (bus.h); nothing is stored. The console's
// reset forgets every report (real_console.cpp).
void RefuseCartridgeWrite(uint16_t address);

// The scheme's power-on state for the loaded image: banks, RAM cleared, the
// slices and the watch.
void ResetCartridge(CartridgeChip& cart, BankScheme scheme, int64_t cyclePeriod);
