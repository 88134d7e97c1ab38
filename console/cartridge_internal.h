// What the schemes' procedures share (cartridge_schemes.cpp, dpc.cpp).
#pragma once
#include <cstdint>

#include "cartridge.h"

// The image at `offset`, wrapped into the array: a forced scheme's bank past
// the image reads zeros, or the image again, never outside it.
inline const uint8_t* RomAt(int64_t offset) { return CartridgeRom + (offset & (MaxCartridgeSize - 1)); }

// Points `count` slices from `first` at `from` onward, 64 bytes each; the
// slices in `watched` (bit n, slice n) answer through Access instead.
void MapSlices(CartridgeChip& cart, int first, int count, const uint8_t* from, uint64_t watched);

// The whole window from the 4 KiB bank in Banks[0] (F8's way, and FE's, UA's,
// 0840's and DPC's).
void MapBank(CartridgeChip& cart);

// The byte a watched slice holds at `address` when the scheme answers from
// ROM or RAM after all (its hot spots' own bytes, say).
inline uint8_t SliceByte(const CartridgeChip& cart, uint16_t address) {
  return cart.Sources[(address >> CartridgeSliceShift) & (CartridgeSlices - 1)][address & (CartridgeSliceSize - 1)];
}

// DPC's procedure and power-on (dpc.cpp).
uint8_t AccessDpc(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t count);
void ResetDpc(CartridgeChip& cart, int64_t cyclePeriod);
