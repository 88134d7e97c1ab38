// DPC (dpc.h): its registers and its two banks.
#include <cstring>

#include "cartridge_internal.h"

uint8_t AccessDpc(CartridgeChip& cart, uint16_t address, uint8_t, CartridgeAccess access, int64_t) {
  const uint16_t offset = address & 0x0FFF;
  if (offset == 0xFF8 || offset == 0xFF9) {
    cart.Banks[0] = offset & 1;
    MapSlices(cart, 0, CartridgeSlices, RomAt(int64_t{cart.Banks[0]} * 0x1000), cart.Watched);
  } else if (access == CartridgeAccess::Write) {
    RefuseCartridgeWrite(address);
  }
  return SliceByte(cart, address);
}

void ResetDpc(CartridgeChip& cart, int64_t cyclePeriod) {
  std::memset(&cart.Dpc, 0, sizeof cart.Dpc);
  cart.Dpc.ClockCount = cyclePeriod;
}
