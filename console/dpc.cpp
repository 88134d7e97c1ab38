// DPC (dpc.h): its registers, its oscillator and its two banks.
#include <cstring>

#include "cartridge_internal.h"

namespace {

constexpr int64_t DisplayData = 0x2000;  // its offset in the image
constexpr uint16_t DisplayLast = 0x7FF;
constexpr uint16_t CounterMask = 0x7FF;
constexpr uint16_t CounterHigh = 0x700;

constexpr uint16_t ReadPortEnd = 0x040;
constexpr uint16_t WritePortEnd = 0x080;

// A5-A3 of a register's address.
enum ReadFunction : uint8_t {
  ReadRandomOrAmplitude = 0,  // fetchers 0-3 the random number, 4-7 the amplitude
  ReadData = 1,
  ReadDataAndFlag = 2,
  ReadFlag = 7,
};
enum WriteFunction : uint8_t {
  WriteTop = 0,
  WriteBottom = 1,
  WriteCounterLow = 2,
  WriteCounterHigh = 3,
  WriteRandomReset = 6,
};

constexpr int FirstMusicFetcher = 5;
constexpr int FirstAmplitudeFetcher = 4;
constexpr uint8_t MusicModeBit = 0x10;  // of a counter-high write

// The oscillator is an RC circuit on the cartridge, with no one true rate:
// it takes 20,000 steps in a second of the processor's clock as the
// reference emulators count it, 1,193,191.67 cycles (a third of 3,579,575),
// whatever clock the player renders by. That is the pitch people know
// Pitfall II's music at.
constexpr int64_t OscillatorStepsPerSecond = 20000;
constexpr int64_t CrystalCyclesPerSecond = 3579575;
constexpr int64_t CrystalCyclesPerCycle = 3;

// The weighted sum of the music fetchers' flags, by flag: fetcher 5 is
// bit 0 and weighs 4, fetcher 6 weighs 5, fetcher 7 weighs 6.
constexpr uint8_t MusicAmplitudes[8] = {0, 4, 5, 9, 6, 10, 11, 15};

bool InMusicMode(const DpcChip& dpc, int fetcher) {
  return fetcher >= FirstMusicFetcher && (dpc.MusicModes >> (fetcher - FirstMusicFetcher)) & 1;
}

// An 8-bit shift register that takes in, at bit 0, the complement of the
// exclusive or of its bits 7, 5, 4 and 3: from 1 it runs through 255
// values, every one but 0xFF, which would hold itself.
void ClockRandom(DpcChip& dpc) {
  const unsigned r = dpc.Random;
  const unsigned in = ~(r >> 7 ^ r >> 5 ^ r >> 4 ^ r >> 3) & 1;
  dpc.Random = uint8_t(r << 1 | in);
}

// A music fetcher's counter low byte counts down one a step, and after 0
// loads the top: a period of top + 1 steps. Its flag is the square wave,
// high while the count is above the bottom and no more than the top, low
// at the bottom and below, and held while the count is above both. A count
// set above the top first counts down to 0.
void StepMusicFetcher(DpcChip& dpc, int fetcher, int64_t steps) {
  const int top = dpc.Tops[fetcher];
  int low = dpc.Counters[fetcher] & 0xFF;
  if (steps <= low) {
    low -= int(steps);
  } else {
    low = top - int((steps - low - 1) % (top + 1));
  }
  if (low <= dpc.Bottoms[fetcher]) {
    dpc.Flags[fetcher] = 0;
  } else if (low <= top) {
    dpc.Flags[fetcher] = 0xFF;
  }
  dpc.Counters[fetcher] = uint16_t((dpc.Counters[fetcher] & CounterHigh) | low);
}

// The oscillator's steps from ClockCount to `count` (the count falls as
// time passes), in exact integers: the part of a step left over is carried
// to the next advance, so no step is lost or counted twice however often
// the program asks. The steps move the fetchers in music mode and no other.
void AdvanceOscillator(DpcChip& dpc, int64_t count) {
  const int64_t elapsed = dpc.ClockCount - count;
  if (elapsed <= 0) return;
  dpc.ClockCount = count;
  const int64_t scaled = elapsed * CrystalCyclesPerCycle * OscillatorStepsPerSecond + dpc.ClockCarry;
  const int64_t steps = scaled / CrystalCyclesPerSecond;
  dpc.ClockCarry = scaled % CrystalCyclesPerSecond;
  if (steps == 0) return;
  for (int fetcher = FirstMusicFetcher; fetcher < 8; fetcher++) {
    if (InMusicMode(dpc, fetcher)) StepMusicFetcher(dpc, fetcher, steps);
  }
}

uint8_t DisplayByte(uint16_t counter) { return *RomAt(DisplayData + (DisplayLast - counter)); }

uint8_t ReadRegister(DpcChip& dpc, uint16_t offset, int64_t count) {
  const int fetcher = offset & 7;
  const uint8_t function = (offset >> 3) & 7;
  // The amplitude and everything a music fetcher answers move with the
  // oscillator.
  if ((function == ReadRandomOrAmplitude && fetcher >= FirstAmplitudeFetcher) || InMusicMode(dpc, fetcher))
    AdvanceOscillator(dpc, count);
  const uint8_t low = dpc.Counters[fetcher] & 0xFF;
  if (low == dpc.Tops[fetcher]) {
    dpc.Flags[fetcher] = 0xFF;
  } else if (low == dpc.Bottoms[fetcher]) {
    dpc.Flags[fetcher] = 0;
  }
  uint8_t result = 0;
  switch (function) {
    case ReadRandomOrAmplitude:
      if (fetcher < FirstAmplitudeFetcher) {
        result = dpc.Random;
      } else {
        const unsigned flags = (dpc.Flags[5] & 1) | (dpc.Flags[6] & 1) << 1 | (dpc.Flags[7] & 1) << 2;
        result = MusicAmplitudes[flags & dpc.MusicModes];
      }
      break;
    case ReadData: result = DisplayByte(dpc.Counters[fetcher]); break;
    case ReadDataAndFlag: result = DisplayByte(dpc.Counters[fetcher]) & dpc.Flags[fetcher]; break;
    case ReadFlag: result = dpc.Flags[fetcher]; break;
  }
  if (!InMusicMode(dpc, fetcher)) dpc.Counters[fetcher] = (dpc.Counters[fetcher] - 1) & CounterMask;
  return result;
}

void WriteRegister(DpcChip& dpc, uint16_t offset, uint8_t value, int64_t count) {
  const int fetcher = offset & 7;
  // The steps so far count with a music fetcher's registers as they were.
  if (fetcher >= FirstMusicFetcher) AdvanceOscillator(dpc, count);
  uint16_t& counter = dpc.Counters[fetcher];
  switch ((offset >> 3) & 7) {
    case WriteTop:
      dpc.Tops[fetcher] = value;
      dpc.Flags[fetcher] = 0;
      break;
    case WriteBottom: dpc.Bottoms[fetcher] = value; break;
    case WriteCounterLow:
      // A fetcher in music mode starts its period at the top, whatever is written.
      counter = uint16_t((counter & CounterHigh) | (InMusicMode(dpc, fetcher) ? dpc.Tops[fetcher] : value));
      break;
    case WriteCounterHigh:
      counter = uint16_t((value & 7) << 8 | (counter & 0xFF));
      if (fetcher >= FirstMusicFetcher) {
        const uint8_t bit = uint8_t(1u << (fetcher - FirstMusicFetcher));
        dpc.MusicModes = value & MusicModeBit ? dpc.MusicModes | bit : dpc.MusicModes & ~bit;
      }
      break;
    case WriteRandomReset: dpc.Random = 1; break;
  }
}

}  // namespace

// The chip decodes its whole write port: a write there that selects no
// register is taken and does nothing, where one to the read port or to the
// program's ROM is refused.
uint8_t AccessDpc(CartridgeChip& cart, uint16_t address, uint8_t value, CartridgeAccess access, int64_t count) {
  ClockRandom(cart.Dpc);
  const uint16_t offset = address & 0x0FFF;
  const bool write = access == CartridgeAccess::Write;
  if (offset < ReadPortEnd && !write) return ReadRegister(cart.Dpc, offset, count);
  if (offset >= ReadPortEnd && offset < WritePortEnd && write) {
    WriteRegister(cart.Dpc, offset, value, count);
    return value;
  }
  if (offset == 0xFF8 || offset == 0xFF9) {
    cart.Banks[0] = offset & 1;
    MapBank(cart);
  } else if (write) {
    RefuseCartridgeWrite(address);
  }
  return SliceByte(cart, address);
}

void AdvanceDpcOscillator(DpcChip& dpc, int64_t count) { AdvanceOscillator(dpc, count); }

// The registers all 0 and the random number 1; the oscillator counts from
// the reset.
void ResetDpc(CartridgeChip& cart, int64_t cyclePeriod) {
  std::memset(&cart.Dpc, 0, sizeof cart.Dpc);
  cart.Dpc.Random = 1;
  cart.Dpc.ClockCount = cyclePeriod;
}
