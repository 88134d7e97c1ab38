// The schemes of cartridge.h's table: for each, the procedure that answers
// the accesses it watches and the one that maps the window from its banks.
#include <cctype>
#include <cstring>

#include "cartridge_internal.h"

uint8_t CartridgeRom[MaxCartridgeSize];
int32_t CartridgeSize;

namespace {

constexpr uint64_t SliceBit(int slice) { return uint64_t{1} << slice; }
// The slices from `first`, `count` of them.
constexpr uint64_t SliceBits(int first, int count) {
  return (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << first;
}
constexpr int SliceOf(uint16_t offset) { return offset >> CartridgeSliceShift; }
constexpr int SlicesIn(int bytes) { return bytes >> CartridgeSliceShift; }

// The last slice, $1FC0-$1FFF, holds every scheme's hot spots in the window,
// beside the vectors.
constexpr uint64_t HotSpotSlice = SliceBit(CartridgeSlices - 1);

// A watch below $1000 that no access matches: A12 is 1 in none of them.
constexpr uint16_t NoWatchMask = 0x1000;
constexpr uint16_t NoWatchValue = 0x1000;

constexpr uint16_t Offset(uint16_t address) { return address & 0x0FFF; }

// The image's banks of `size` bytes: at least one, whatever the image.
int BanksOf(int32_t size) { return CartridgeSize >= size ? int(CartridgeSize / size) : 1; }

// A read of a RAM's write port: the address alone tells the chip to write,
// so it stores what the bus holds, and that is what the read returns.
uint8_t ReadWritePort(uint8_t& cell, uint8_t bus) { return cell = bus; }

// --- Whole 4 KiB banks, switched by hot spots at the top ---------------------
// F8, F6, F4, EF, FA and their Superchip forms: a run of hot spots from
// FirstHotSpot, one per bank; RAM of RamSize bytes with its write port at the
// window's start and its read port right after.

template <int RamSize>
void MapBankWithRam(CartridgeChip& cart) {
  MapSlices(cart, 0, CartridgeSlices, RomAt(int64_t{cart.Banks[0]} * 0x1000), cart.Watched);
  if constexpr (RamSize > 0) {
    MapSlices(cart, 0, SlicesIn(RamSize), cart.Ram, cart.Watched);
    MapSlices(cart, SlicesIn(RamSize), SlicesIn(RamSize), cart.Ram, cart.Watched);
  }
}

template <uint16_t FirstHotSpot, uint16_t Banks, int RamSize>
uint8_t AccessHotSpots(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  const uint16_t offset = Offset(address);
  if (offset < RamSize) {
    if (access == CartridgeAccess::Read) return ReadWritePort(cart.Ram[offset], value);
    cart.Ram[offset] = value;
    return value;
  }
  const uint16_t bank = uint16_t(offset - FirstHotSpot);
  if (bank < Banks) {
    cart.Banks[0] = bank;
    MapBankWithRam<RamSize>(cart);
  } else if (access == CartridgeAccess::Write) {
    RefuseCartridgeWrite(address);
  }
  return SliceByte(cart, address);
}

// --- E0: three 1 KiB slices chosen from eight, the last fixed ----------------

void MapE0(CartridgeChip& cart) {
  for (int segment = 0; segment < 4; segment++)
    MapSlices(cart, segment * SlicesIn(0x400), SlicesIn(0x400), RomAt(int64_t{cart.Banks[segment]} * 0x400),
              cart.Watched);
}

uint8_t AccessE0(CartridgeChip& cart, uint16_t address, uint8_t, CartridgeAccess access, int64_t) {
  const uint16_t offset = Offset(address);
  if (offset >= 0xFE0 && offset < 0xFF8) {
    cart.Banks[(offset - 0xFE0) >> 3] = offset & 7;
    MapE0(cart);
  } else if (access == CartridgeAccess::Write) {
    RefuseCartridgeWrite(address);
  }
  return SliceByte(cart, address);
}

// --- E7: 2 KiB of ROM or 1 KiB of RAM, a 256-byte RAM page, 1.5 KiB fixed ---
// Banks[0] is the ROM bank in the first 2 KiB, or the last bank's number for
// the RAM there; Banks[1] the RAM page at $1800.

constexpr uint64_t E7PageWritePort = SliceBits(SliceOf(0x800), SlicesIn(0x100));
constexpr uint64_t E7RamWritePort = SliceBits(0, SlicesIn(0x400));

int E7RamBank() { return BanksOf(0x800) - 1; }

// The bank that the hot spot $1FE0 + n selects, the RAM's being the last
// bank's number: 16 KiB, n itself; 12 KiB, 0 and 1 twice and then 2 to 5;
// 8 KiB, 0 to 3 from $1FE4 and none below.
int E7BankAt(int n) {
  static constexpr int8_t Twelve[8] = {0, 1, 0, 1, 2, 3, 4, 5};
  switch (E7RamBank()) {
    case 3: return n >= 4 ? n - 4 : -1;
    case 5: return Twelve[n];
    default: return n;
  }
}

void MapE7(CartridgeChip& cart) {
  const int ramBank = E7RamBank();
  if (cart.Banks[0] == ramBank) {
    cart.Watched |= E7RamWritePort;
    MapSlices(cart, 0, SlicesIn(0x400), cart.Ram, cart.Watched);
    MapSlices(cart, SliceOf(0x400), SlicesIn(0x400), cart.Ram, cart.Watched);
  } else {
    cart.Watched &= ~E7RamWritePort;
    MapSlices(cart, 0, SlicesIn(0x800), RomAt(int64_t{cart.Banks[0]} * 0x800), cart.Watched);
  }
  const uint8_t* page = cart.Ram + 0x400 + cart.Banks[1] * 0x100;
  MapSlices(cart, SliceOf(0x800), SlicesIn(0x100), page, cart.Watched);
  MapSlices(cart, SliceOf(0x900), SlicesIn(0x100), page, cart.Watched);
  MapSlices(cart, SliceOf(0xA00), SlicesIn(0x600), RomAt(int64_t{ramBank} * 0x800 + 0x200), cart.Watched);
}

uint8_t AccessE7(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  const uint16_t offset = Offset(address);
  const bool write = access == CartridgeAccess::Write;
  uint8_t* port = nullptr;
  if (offset < 0x400 && cart.Banks[0] == E7RamBank()) port = cart.Ram + offset;
  if (offset >= 0x800 && offset < 0x900) port = cart.Ram + 0x400 + cart.Banks[1] * 0x100 + (offset & 0xFF);
  if (port) {
    if (!write) return ReadWritePort(*port, value);
    *port = value;
    return value;
  }
  if (offset >= 0xFE0 && offset < 0xFE8) {
    const int bank = E7BankAt(offset & 7);
    if (bank >= 0) {
      cart.Banks[0] = uint16_t(bank);
      MapE7(cart);
    }
  } else if (offset >= 0xFE8 && offset < 0xFEC) {
    cart.Banks[1] = offset & 3;
    MapE7(cart);
  } else if (write) {
    RefuseCartridgeWrite(address);
  }
  return SliceByte(cart, address);
}

// --- 3F and 3E: a 2 KiB bank chosen by a write to the TIA's addresses -------
// Banks[0] the ROM bank in the first 2 KiB; for 3E, Banks[1] the RAM bank
// and Banks[2] 1 when that RAM is in the first 2 KiB instead.

// The first 2 KiB the bank in Banks[0], the last the last of `banks`.
void MapTwoKilobyteBanks(CartridgeChip& cart, int banks) {
  MapSlices(cart, 0, SlicesIn(0x800), RomAt(int64_t{cart.Banks[0]} * 0x800), cart.Watched);
  MapSlices(cart, SliceOf(0x800), SlicesIn(0x800), RomAt(int64_t{banks - 1} * 0x800), cart.Watched);
}

// 3F's image counts as padded with zeros to a power of two: its banks wrap
// there, and its fixed last 2 KiB are the padded image's.
int BanksOf3F() {
  int banks = 1;
  while (banks * 0x800 < CartridgeSize) banks *= 2;
  return banks;
}

void Map3F(CartridgeChip& cart) { MapTwoKilobyteBanks(cart, BanksOf3F()); }

// Every write to $00-$3F (not their mirrors from $40) switches, the TIA's
// registers' as much as $3F: Tigervision's programs write the TIA at $40-$7F.
// The TIA takes the write as well.
uint8_t Access3F(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  if (address & 0x1000) {
    if (access == CartridgeAccess::Write) RefuseCartridgeWrite(address);
    return SliceByte(cart, address);
  }
  if (access == CartridgeAccess::Write) {
    cart.Banks[0] = uint16_t(value % BanksOf3F());
    Map3F(cart);
  }
  return value;
}

// 3E's image counts as padded to whole 2 KiB banks; its RAM is 32 banks of
// 1 KiB, read at $1000-$13FF and written at $1400-$17FF.
constexpr int RamBanks3E = 32;
constexpr uint64_t RamWritePort3E = SliceBits(SliceOf(0x400), SlicesIn(0x400));

int BanksOf3E() { return CartridgeSize > 0x800 ? (CartridgeSize + 0x7FF) / 0x800 : 1; }

void Map3E(CartridgeChip& cart) {
  cart.Watched = cart.Banks[2] ? RamWritePort3E : 0;
  MapTwoKilobyteBanks(cart, BanksOf3E());
  if (cart.Banks[2]) {
    const uint8_t* ram = cart.Ram + cart.Banks[1] * 0x400;
    MapSlices(cart, 0, SlicesIn(0x400), ram, cart.Watched);
    MapSlices(cart, SliceOf(0x400), SlicesIn(0x400), ram, cart.Watched);
  }
}

// A write to $3F takes a ROM bank, or past the image's banks a RAM bank
// (counted on from them); one to $3E a RAM bank. Only those two switch.
uint8_t Access3E(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  const bool write = access == CartridgeAccess::Write;
  if (address & 0x1000) {
    const uint16_t offset = Offset(address);
    if (cart.Banks[2] && offset >= 0x400 && offset < 0x800) {
      uint8_t& cell = cart.Ram[cart.Banks[1] * 0x400 + (offset & 0x3FF)];
      if (!write) return ReadWritePort(cell, value);
      cell = value;
      return value;
    }
    if (write) RefuseCartridgeWrite(address);
    return SliceByte(cart, address);
  }
  if (write) {
    const int romBanks = BanksOf3E();
    if ((address & 1) && value < romBanks) {
      cart.Banks[0] = value;
      cart.Banks[2] = 0;
    } else {
      cart.Banks[1] = uint16_t((address & 1 ? value - romBanks : value) % RamBanks3E);
      cart.Banks[2] = 1;
    }
    Map3E(cart);
  }
  return value;
}

// --- FE, UA, 0840: two 4 KiB banks switched from below $1000 -----------------


constexpr uint16_t FeWatchMask = 0x1FFF;
constexpr uint16_t FeWatchValue = 0x01FE;
// What the cartridge sees once armed: the window, and the top of the stack
// page, $01C0-$01FF.
constexpr uint16_t FeArmedMask = 0x1FC0;
constexpr uint16_t FeArmedValue = 0x01C0;

// An access to $01FE (a JSR's or an RTS's, at the top of the stack) arms
// the cartridge to take the bank from the data of the next access it sees:
// the high byte of the address being called or returned to, D5 set ($Fx)
// for bank 0 and clear ($Dx) for bank 1. That access's own byte still comes
// from the old bank. Armed, every slice and the stack's top page come here.
uint8_t AccessFE(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  const bool window = address & 0x1000;
  const bool write = access == CartridgeAccess::Write;
  if (window && write) RefuseCartridgeWrite(address);
  const uint8_t data = window && !write ? SliceByte(cart, address) : value;
  if (cart.Armed) {
    // This is the access the data comes from, even at $01FE again.
    cart.Armed = false;
    cart.Banks[0] = data & 0x20 ? 0 : 1;
    MapBank(cart);
    cart.WatchMask = FeWatchMask;
    cart.WatchValue = FeWatchValue;
  } else if ((address & FeWatchMask) == FeWatchValue) {
    cart.Armed = true;
    std::memset(cart.Slices, 0, sizeof cart.Slices);
    cart.WatchMask = FeArmedMask;
    cart.WatchValue = FeArmedValue;
  }
  return data;
}

// UA watches everything below $1000 with A9 set: the TIA's and the RIOT's
// mirrors there answer as usual, and two of them switch. UASW is UA with
// its banks swapped (Swapped = 1).
template <uint16_t Swapped>
uint8_t AccessUA(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  if (address & 0x1000) {
    if (access == CartridgeAccess::Write) RefuseCartridgeWrite(address);
    return SliceByte(cart, address);
  }
  switch (address & 0x1260) {
    case 0x0220: cart.Banks[0] = 0 ^ Swapped; MapBank(cart); break;
    case 0x0240: cart.Banks[0] = 1 ^ Swapped; MapBank(cart); break;
  }
  return value;
}

uint8_t Access0840(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t) {
  if (address & 0x1000) {
    if (access == CartridgeAccess::Write) RefuseCartridgeWrite(address);
    return SliceByte(cart, address);
  }
  switch (address & 0x1840) {
    case 0x0800: cart.Banks[0] = 0; MapBank(cart); break;
    case 0x0840: cart.Banks[0] = 1; MapBank(cart); break;
  }
  return value;
}

// --- 2K and 4K: one window, nothing switched ---------------------------------

void MapFixed(CartridgeChip& cart) { MapSlices(cart, 0, CartridgeSlices, RomAt(0), cart.Watched); }

uint8_t AccessFixed(CartridgeChip& cart, uint16_t address, uint8_t, CartridgeAccess access, int64_t) {
  if (access == CartridgeAccess::Write) RefuseCartridgeWrite(address);
  return SliceByte(cart, address);
}

// --- The table ---------------------------------------------------------------

struct SchemeRules {
  const char* Name;
  CartridgeProcedure Access;
  void (*Map)(CartridgeChip& cart);
  uint64_t Watched;  // at power-on
  uint16_t WatchMask;
  uint16_t WatchValue;
  uint16_t PowerOn[4];
};

constexpr uint64_t SuperchipWritePort = SliceBits(0, SlicesIn(0x80));
constexpr uint64_t FaWritePort = SliceBits(0, SlicesIn(0x100));
constexpr uint64_t DpcRegisters = SliceBits(0, SlicesIn(0x80));

// By BankScheme, in its order.
const SchemeRules Rules[BankSchemeCount] = {
    {"2K", AccessFixed, MapFixed, 0, NoWatchMask, NoWatchValue, {}},
    {"4K", AccessFixed, MapFixed, 0, NoWatchMask, NoWatchValue, {}},
    {"F8", AccessHotSpots<0xFF8, 2, 0>, MapBankWithRam<0>, HotSpotSlice, NoWatchMask, NoWatchValue, {1}},
    {"F6", AccessHotSpots<0xFF6, 4, 0>, MapBankWithRam<0>, HotSpotSlice, NoWatchMask, NoWatchValue, {0}},
    {"F4", AccessHotSpots<0xFF4, 8, 0>, MapBankWithRam<0>, HotSpotSlice, NoWatchMask, NoWatchValue, {0}},
    {"F8SC", AccessHotSpots<0xFF8, 2, 0x80>, MapBankWithRam<0x80>, HotSpotSlice | SuperchipWritePort, NoWatchMask,
     NoWatchValue, {1}},
    {"F6SC", AccessHotSpots<0xFF6, 4, 0x80>, MapBankWithRam<0x80>, HotSpotSlice | SuperchipWritePort, NoWatchMask,
     NoWatchValue, {0}},
    {"F4SC", AccessHotSpots<0xFF4, 8, 0x80>, MapBankWithRam<0x80>, HotSpotSlice | SuperchipWritePort, NoWatchMask,
     NoWatchValue, {0}},
    {"EF", AccessHotSpots<0xFE0, 16, 0>, MapBankWithRam<0>, HotSpotSlice, NoWatchMask, NoWatchValue, {1}},
    {"EFSC", AccessHotSpots<0xFE0, 16, 0x80>, MapBankWithRam<0x80>, HotSpotSlice | SuperchipWritePort, NoWatchMask,
     NoWatchValue, {15}},
    {"FA", AccessHotSpots<0xFF8, 3, 0x100>, MapBankWithRam<0x100>, HotSpotSlice | FaWritePort, NoWatchMask,
     NoWatchValue, {2}},
    {"E0", AccessE0, MapE0, HotSpotSlice, NoWatchMask, NoWatchValue, {4, 5, 6, 7}},
    {"E7", AccessE7, MapE7, HotSpotSlice | E7PageWritePort, NoWatchMask, NoWatchValue, {0, 0}},
    {"3F", Access3F, Map3F, 0, 0x1FC0, 0x0000, {0}},
    {"3E", Access3E, Map3E, 0, 0x1FFE, 0x003E, {0, 0, 0}},
    {"FE", AccessFE, MapBank, 0, FeWatchMask, FeWatchValue, {0}},
    {"UA", AccessUA<0>, MapBank, 0, 0x1200, 0x0200, {0}},
    {"UASW", AccessUA<1>, MapBank, 0, 0x1200, 0x0200, {0}},
    {"0840", Access0840, MapBank, 0, 0x1800, 0x0800, {0}},
    {"DPC", AccessDpc, MapBank, HotSpotSlice | DpcRegisters, NoWatchMask, NoWatchValue, {1}},
};

}  // namespace

void MapBank(CartridgeChip& cart) { MapBankWithRam<0>(cart); }

void MapSlices(CartridgeChip& cart, int first, int count, const uint8_t* from, uint64_t watched) {
  for (int slice = first; slice < first + count; slice++, from += CartridgeSliceSize) {
    cart.Sources[slice] = from;
    cart.Slices[slice] = (watched >> slice) & 1 ? nullptr : from;
  }
}

const char* SchemeName(BankScheme scheme) { return Rules[int(scheme)].Name; }

static bool SameName(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool SchemeOfName(const char* name, BankScheme& scheme) {
  for (int i = 0; i < BankSchemeCount; i++) {
    if (SameName(name, Rules[i].Name)) {
      scheme = BankScheme(i);
      return true;
    }
  }
  return false;
}

void ResetCartridge(CartridgeChip& cart, BankScheme scheme, int64_t cyclePeriod) {
  const SchemeRules& rules = Rules[int(scheme)];
  std::memset(cart.Ram, 0, sizeof cart.Ram);
  cart.Scheme = scheme;
  cart.Access = rules.Access;
  cart.Watched = rules.Watched;
  cart.WatchMask = rules.WatchMask;
  cart.WatchValue = rules.WatchValue;
  cart.Armed = false;
  std::memcpy(cart.Banks, rules.PowerOn, sizeof cart.Banks);
  rules.Map(cart);
  if (scheme == BankScheme::DPC) ResetDpc(cart, cyclePeriod);
}
