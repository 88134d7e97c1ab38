// The console: its whole 16-bit address space as one flat array.
//
// Owns MemoryImage, RomSize and RomAddress. LoadRom runs once on the main
// thread at startup, before the processor is reset; from then on only
// WriteBus (bus.h) changes the image, on the thread that runs the processor.
// The sample generator reads the AUDV0/AUDV1 cells directly.
//
// Layout: 0x00..0x3F TIA register cells (the last value written, masked),
// 0x40..0x7F never written, 0x80..0xFF RAM, 0x100..0x1FF the stack page
// (storage of its own, not a mirror of RAM), 0x200 up to the ROM never
// written, RomAddress..0xFFFF the ROM, flush with the top.
#pragma once
#include <cstdint>

constexpr int32_t MemoryImageSize = 0x10000;
constexpr int32_t MaxRomSize = 0x1000;

// Starts on a 4 KiB page boundary, for the processor record's placement (cpu.h).
extern uint8_t MemoryImage[MemoryImageSize];
extern int32_t RomSize;     // 1..4096 after a successful load, else 0
extern int32_t RomAddress;  // 0x10000 - RomSize

// Clears the image, then loads the file flush with 0xFFFF. Prints its own
// message and returns false on failure; the image is all zero after a file
// that cannot be opened or is refused for its length.
bool LoadRom(const char* path);
