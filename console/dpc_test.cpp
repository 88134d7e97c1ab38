// DPC on the real console's bus: its two banks, the data fetchers and their
// flags, the random number, the music fetchers against the crystal's
// oscillator, and the amplitude, each driven through the bus's reads and
// writes as the processor would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cartridge.h"
#include "console.h"
#include "real_console.h"
#include "step.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t ProgramSize = 0x2000;
constexpr size_t DpcSize = 0x2800;

// The two banks' bytes, each bank's different at any one offset, and the
// display data's, different again.
uint8_t ProgramByte(size_t i) { return uint8_t(i * 7 + 3 + (i >> 12) * 0x35); }
uint8_t DisplayByte(size_t i) { return uint8_t(i * 13 + 0x5B + (i >> 8)); }
uint8_t BankByte(int bank, uint16_t address) { return ProgramByte(size_t(bank) * 0x1000 + (address & 0x0FFF)); }
// What a data fetcher reads with its counter at `counter`.
uint8_t FetchedByte(unsigned counter) { return DisplayByte(0x7FF - (counter & 0x7FF)); }

// The image of `size` bytes; past the display data, bytes that nothing
// should read.
std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size, 0xEE);
  for (size_t i = 0; i < ProgramSize; i++) image[i] = ProgramByte(i);
  for (size_t i = 0; i < 0x800; i++) image[ProgramSize + i] = DisplayByte(i);
  return image;
}

// The registers by function, for fetcher f.
constexpr uint16_t RandomAt(int f) { return uint16_t(0x1000 + (f & 3)); }
constexpr uint16_t AmplitudeAt(int f) { return uint16_t(0x1004 + (f & 3)); }
constexpr uint16_t DataAt(int f) { return uint16_t(0x1008 + f); }
constexpr uint16_t DataAndFlagAt(int f) { return uint16_t(0x1010 + f); }
constexpr uint16_t FlagAt(int f) { return uint16_t(0x1038 + f); }
constexpr uint16_t TopAt(int f) { return uint16_t(0x1040 + f); }
constexpr uint16_t BottomAt(int f) { return uint16_t(0x1048 + f); }
constexpr uint16_t CounterLowAt(int f) { return uint16_t(0x1050 + f); }
constexpr uint16_t CounterHighAt(int f) { return uint16_t(0x1058 + f); }
constexpr uint16_t RandomResetAt(int f) { return uint16_t(0x1070 + f); }
constexpr uint8_t MusicMode = 0x10;

// The oscillator's k-th step falls due at this many cycles after the reset:
// the first cycle by which 20,000 steps a second of a 1,193,191.67 Hz clock
// (3,579,575 / 3) have made k of them.
int64_t StepDue(int64_t k) { return (k * 3579575 + 59999) / 60000; }

class DpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quavox-dpc-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    Insert(Image(DpcSize));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Loads the image as DPC and powers the console on, at count 0.
  void Insert(const std::vector<uint8_t>& image) {
    const std::string path = (dir_ / ("dpc" + std::to_string(image.size()))).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const BankScheme dpc = BankScheme::DPC;
    Cartridge loaded;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadCartridge(path.c_str(), &dpc, loaded));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    Cpu.CyclePeriod = 0;
    ResetRealConsole(Cpu, loaded);
  }

  static uint8_t Read(uint16_t address) { return RealConsoleBus::Read(Cpu, address); }

  // Writes and returns what the write printed.
  static std::string Write(uint16_t address, uint8_t value) {
    ::testing::internal::CaptureStdout();
    RealConsoleBus::Write(Cpu, address, value);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // Writes in the order given, and returns what they printed.
  static std::string Writes(std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
    std::string printed;
    for (const auto& [address, value] : writes) printed += Write(address, value);
    return printed;
  }

  static void At(int64_t elapsed) { Cpu.CycleCount = -elapsed; }

  static void SetCounter(int f, unsigned counter, uint8_t highBits = 0) {
    EXPECT_EQ(Writes({{CounterLowAt(f), uint8_t(counter)}, {CounterHighAt(f), uint8_t(counter >> 8 | highBits)}}), "");
  }

  // A music fetcher with its top and bottom, its period starting now.
  static void StartMusic(int f, uint8_t top, uint8_t bottom) {
    EXPECT_EQ(Writes({{TopAt(f), top}, {BottomAt(f), bottom}}), "");
    // In music mode, the low byte loads the top.
    EXPECT_EQ(Writes({{CounterHighAt(f), MusicMode}, {CounterLowAt(f), 0}}), "");
  }

  fs::path dir_;
};

// --- The banks -------------------------------------------------------------

// Bank 1 at power-on, $1FF8 and $1FF9 switch by read or write at any mirror;
// the registers answer in both banks, and everything else beside them,
// the write port's reads included, is the bank's ROM.
TEST_F(DpcTest, TwoBanksSwitchedByTheirHotSpotsAroundTheRegisters) {
  const uint16_t plain[] = {0x1040, 0x107F, 0x1080, 0x1123, 0x1FC0, 0x1FF7, 0x1FFA, 0x3FFC, 0xF800};
  auto expectBank = [&](int bank, const char* after) {
    for (uint16_t address : plain) EXPECT_EQ(Read(address), BankByte(bank, address)) << after << std::hex << address;
    SetCounter(2, 0x7FF);
    EXPECT_EQ(Read(DataAt(2) | 0xE000), DisplayByte(0)) << after;
  };
  expectBank(1, "power-on ");
  EXPECT_EQ(Cpu.PC, BankByte(1, 0xFFC) | BankByte(1, 0xFFD) << 8);
  EXPECT_EQ(Read(0x1FF8), BankByte(0, 0xFF8));
  expectBank(0, "read $1FF8 ");
  EXPECT_EQ(Read(0xFFF9), BankByte(1, 0xFF9));
  expectBank(1, "read $FFF9 ");
  EXPECT_EQ(Write(0x3FF8, 0), "");
  expectBank(0, "write $3FF8 ");
  EXPECT_EQ(Write(0x1FF9, 0), "");
  expectBank(1, "write $1FF9 ");
}

// The write port takes every write, a register or not; the read port and
// the ROM refuse theirs.
TEST_F(DpcTest, WritesBesideTheWritePortAreRefused) {
  for (uint16_t address : {0x1040, 0x1060, 0x1068, 0x107F, 0xF07B}) {
    EXPECT_EQ(Write(address, 0x12), "") << std::hex << address;
  }
  for (uint16_t address : {0x1000, 0x103F, 0x1080, 0x1FFF}) {
    char message[64];
    std::snprintf(message, sizeof message, "Illegal write @ 0x%X\n", unsigned(address));
    EXPECT_EQ(Write(address, 0x12), message);
  }
}

// --- The data fetchers ---------------------------------------------------------

// Each read of the display data returns byte 2047 - counter and counts the
// counter down, through 0 to 2047; the counter's high write keeps 3 bits,
// and outside music mode (fetchers 0-4 have none) time does not move it.
TEST_F(DpcTest, FetchersReadTheDisplayDataCountingDown) {
  const struct {
    size_t imageSize;
    int fetcher;
    unsigned low, high;  // as written
    unsigned counter;    // as they set it
    int reads;
  } cases[] = {
      {DpcSize, 0, 0xFF, 0x07, 0x7FF, 2048},  // the whole display data, from its first byte
      {0x28FF, 3, 0xFF, 0x07, 0x7FF, 2048},   // 255 bytes more, never read
      {DpcSize, 1, 0x03, 0x00, 0x003, 8},     // through 0 to 2047
      {DpcSize, 4, 0x80, 0xFA, 0x280, 300},   // the high write's bits 7-3 dropped; bit 4 no music mode
      {DpcSize, 5, 0x10, 0x05, 0x510, 20},    // the music fetchers out of music mode
      {DpcSize, 6, 0x00, 0x04, 0x400, 20},
      {DpcSize, 7, 0x01, 0x0B, 0x301, 20},
  };
  for (const auto& c : cases) {
    Insert(Image(c.imageSize));
    EXPECT_EQ(Writes({{CounterLowAt(c.fetcher), uint8_t(c.low)}, {CounterHighAt(c.fetcher), uint8_t(c.high)}}), "");
    for (int k = 0; k < c.reads; k++) {
      At(k * 1000);
      const unsigned counter = (c.counter - k) & 0x7FF;
      // The data at a mirror every other read.
      ASSERT_EQ(Read(uint16_t(DataAt(c.fetcher) | (k & 1 ? 0xE000 : 0))), FetchedByte(counter))
          << c.imageSize << " fetcher " << c.fetcher << " read " << k;
    }
  }
}

// A read sets the fetcher's flag where the counter's low byte is the top,
// clears it where it is the bottom (the top first, where they are one), and
// returns it, or the data ANDed with it; writing the top clears it.
TEST_F(DpcTest, FlagsRiseAtTheTopAndFallAtTheBottom) {
  const struct {
    int fetcher;
    uint8_t top, bottom;
    unsigned counter;
    int reads, firstOn, firstOff;  // the reads that find the flag set: [firstOn, firstOff)
  } cases[] = {
      {2, 0x20, 0x10, 0x324, 40, 4, 20},
      {6, 0xFA, 0x02, 0x105, 262, 11, 259},  // the low byte wraps from 0 to 0xFF
      {0, 0x30, 0x30, 0x035, 300, 5, 300},   // never cleared
      {7, 0x00, 0x05, 0x006, 12, 6, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writes({{TopAt(c.fetcher), c.top}, {BottomAt(c.fetcher), c.bottom}}), "");
    SetCounter(c.fetcher, c.counter);
    for (int k = 0; k < c.reads; k++) {
      const bool on = k >= c.firstOn && k < c.firstOff;
      const unsigned counter = (c.counter - k) & 0x7FF;
      if (k % 2 == 0) {
        ASSERT_EQ(Read(FlagAt(c.fetcher)), on ? 0xFF : 0x00) << "fetcher " << c.fetcher << " read " << k;
      } else {
        ASSERT_EQ(Read(DataAndFlagAt(c.fetcher)), on ? FetchedByte(counter) : 0)
            << "fetcher " << c.fetcher << " read " << k;
      }
    }
    // Set or not, the flag falls with a write of the top that the counter is not at.
    EXPECT_EQ(Write(TopAt(c.fetcher), uint8_t(c.counter - c.reads + 0x40)), "");
    EXPECT_EQ(Read(FlagAt(c.fetcher)), 0) << "fetcher " << c.fetcher;
  }
}

// The functions that select nothing read 0, and still count the counter down.
TEST_F(DpcTest, ReadsOfNoFunctionAreZeroAndCountDown) {
  SetCounter(3, 0x7FF);
  for (int k = 0; k < 4; k++) EXPECT_EQ(Read(uint16_t(0x1018 + k * 8 + 3)), 0) << k;
  EXPECT_EQ(Read(DataAt(3)), DisplayByte(4));
}

// --- The random number ---------------------------------------------------------

// The shift register from 1, worked out by hand: each value is the last
// shifted left, taking in the complement of the exclusive or of bits 7, 5,
// 4 and 3.
const uint8_t RandomFromOne[] = {0x03, 0x07, 0x0F, 0x1E, 0x3D, 0x7A, 0xF4, 0xE8, 0xD0, 0xA1, 0x43, 0x87,
                                 0x0E, 0x1C, 0x39, 0x72, 0xE5, 0xCB, 0x97, 0x2F, 0x5F, 0xBF, 0x7F, 0xFE};

// A write to $1070-$1077 sets it to 1 and every read of it clocks it first;
// it runs through 255 values, every one but 0xFF, and starts again.
TEST_F(DpcTest, TheRandomNumberRunsItsSequenceFromItsReset) {
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(Write(RandomResetAt(f), 0), "");
    for (size_t k = 0; k < std::size(RandomFromOne); k++) {
      ASSERT_EQ(Read(uint16_t(RandomAt(int(k)) | (k & 4 ? 0x2000 : 0))), RandomFromOne[k])
          << "reset " << f << " read " << k;
    }
  }
  EXPECT_EQ(Write(RandomResetAt(0), 0), "");
  std::set<uint8_t> seen;
  for (int k = 0; k < 255; k++) seen.insert(Read(RandomAt(0)));
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(seen.count(0xFF), 0u);
  EXPECT_EQ(Read(RandomAt(0)), RandomFromOne[0]);
}

// Every access that reaches the chip clocks the random number once: a read
// of its registers or of the hot spots' slice, a write anywhere in the
// window. The ROM's other reads, and the rest of the console, do not.
TEST_F(DpcTest, EveryAccessToTheChipClocksTheRandomNumber) {
  const struct {
    const char* access;
    void (*make)();
    int clocks;
  } cases[] = {
      {"data read", [] { Read(DataAt(1)); }, 1},
      {"amplitude read", [] { Read(AmplitudeAt(6)); }, 1},
      {"flag read", [] { Read(FlagAt(7)); }, 1},
      {"write port read", [] { Read(0x1055); }, 1},
      {"hot spots' slice read", [] { Read(0x1FC0); }, 1},
      {"hot spot read", [] { Read(0x1FF9); }, 1},
      {"register write", [] { Write(BottomAt(2), 9); }, 1},
      {"refused ROM write", [] { Write(0x1234, 9); }, 1},
      {"two register writes", [] { Write(TopAt(0), 1); Write(TopAt(1), 1); }, 2},
      {"ROM read", [] { Read(0x1080); Read(0x1FBF); Read(0xF456); }, 0},
      {"RAM, TIA and RIOT", [] { Write(0x0080, 1); Read(0x0080); Write(AUDV0, 1); Read(0x0284); }, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(RandomResetAt(3), 0), "");
    EXPECT_EQ(Read(RandomAt(0)), RandomFromOne[0]) << c.access;
    c.make();
    EXPECT_EQ(Read(RandomAt(1)), RandomFromOne[1 + c.clocks]) << c.access;
  }
}

// The chip powers on holding 1.
TEST_F(DpcTest, TheRandomNumberPowersOnAtOne) {
  ResetCartridge(Cpu.Chips->Cartridge, BankScheme::DPC, 0);
  EXPECT_EQ(Read(RandomAt(2)), RandomFromOne[0]);
}

// --- The music fetchers ------------------------------------------------------

// Fetcher 5 with a top of 1 and a bottom of 0 turns its flag over at every
// step of the oscillator: high after an even number of steps, low after an
// odd one. The steps fall due where the crystal's clock says, exactly, read
// at every step or only at the last.
TEST_F(DpcTest, TheMusicFetchersStepWithTheCrystalsOscillator) {
  const int64_t steps[] = {1, 2, 3, 59, 60, 61, 1000, 20000, 20001, 1200000, 1200001};
  for (const bool everyStep : {true, false}) {
    Insert(Image(DpcSize));
    StartMusic(5, 1, 0);
    for (int64_t k : steps) {
      if (everyStep || k == steps[std::size(steps) - 1]) {
        At(StepDue(k) - 1);
        EXPECT_EQ(Read(AmplitudeAt(4)), k - 1 == 0 || (k - 1) % 2 ? 0 : 4) << "just before step " << k;
        At(StepDue(k));
        EXPECT_EQ(Read(AmplitudeAt(4)), k % 2 ? 0 : 4) << "at step " << k;
      }
    }
  }
}

// A music fetcher's period is its top + 1 steps: its flag is high while the
// counter's low byte, counting down from the top and loading it again
// after 0, is above the bottom. Its counter moves with time alone, never
// with its own reads, and its low write loads the top whatever it writes.
TEST_F(DpcTest, AMusicFetcherIsASquareWaveOfTopPlusOneSteps) {
  // Top 9, bottom 3, from step 1: the counter at 8, 7, ... 0, then 9 again.
  const char period[] = "HHHHHLLLLH";
  StartMusic(6, 9, 3);
  EXPECT_EQ(Write(CounterHighAt(6), 3 | MusicMode), "");
  for (int s = 1; s <= 30; s++) {
    At(StepDue(s));
    const unsigned counter = 0x300 | unsigned(9 - s % 10);
    EXPECT_EQ(Read(AmplitudeAt(5)), period[(s - 1) % 10] == 'H' ? 5 : 0) << "step " << s;
    EXPECT_EQ(Read(DataAt(6)), FetchedByte(counter)) << "step " << s;
    EXPECT_EQ(Read(DataAt(6)), FetchedByte(counter)) << "step " << s << ", read again";
    EXPECT_EQ(Read(FlagAt(6)), period[(s - 1) % 10] == 'H' ? 0xFF : 0) << "step " << s;
  }
  At(StepDue(34));
  EXPECT_EQ(Write(CounterLowAt(6), 0x55), "");
  EXPECT_EQ(Read(DataAt(6)), FetchedByte(0x309));
  // Out of music mode again, it counts its reads and not the time.
  EXPECT_EQ(Write(CounterHighAt(6), 3), "");
  At(StepDue(50));
  EXPECT_EQ(Read(DataAt(6)), FetchedByte(0x309));
  EXPECT_EQ(Read(DataAt(6)), FetchedByte(0x308));
}

// The amplitude, at any of $1004-$1007, weighs the flags of the fetchers in
// music mode, fetcher 5 by 4, 6 by 5 and 7 by 6, and nothing else.
TEST_F(DpcTest, TheAmplitudeIsTheWeightedSumOfTheMusicFlags) {
  const int weights[] = {4, 5, 6};
  for (int flags = 0; flags < 8; flags++) {
    for (int modes = 0; modes < 8; modes++) {
      int expected = 0;
      for (int n = 0; n < 3; n++) {
        const int f = 5 + n;
        // A read with the counter at the top sets the flag, out of music
        // mode; the top's write has cleared it.
        EXPECT_EQ(Writes({{TopAt(f), 0x40}, {BottomAt(f), 0x10}, {CounterHighAt(f), 0}}), "");
        EXPECT_EQ(Write(CounterLowAt(f), flags >> n & 1 ? 0x40 : 0x20), "");
        EXPECT_EQ(Read(FlagAt(f)), flags >> n & 1 ? 0xFF : 0);
        EXPECT_EQ(Write(CounterHighAt(f), modes >> n & 1 ? MusicMode : 0), "");
        if (flags >> n & 1 && modes >> n & 1) expected += weights[n];
      }
      // No time passes: the oscillator moves nothing.
      for (int f = 4; f < 8; f++) EXPECT_EQ(Read(AmplitudeAt(f)), expected) << "flags " << flags << " modes " << modes;
    }
  }
}

}  // namespace
