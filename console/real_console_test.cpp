// The real console: its address decode at every region and mirror, the
// RIOT's ports and timer, the cartridge's banks and its loader, WSYNC under
// the NMOS core, and the TIA's channels run in one go.
#include "real_console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console.h"
#include "console_inputs.h"
#include "cpu.h"
#include "step.h"
#include "tia_audio.h"

namespace {

namespace fs = std::filesystem;

// Byte i of a test cartridge: at any one offset, each of the eight banks
// holds a different byte.
uint8_t ImageByte(size_t i) { return uint8_t(i * 7 + 3 + (i >> 12) * 0x35); }

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; i++) image[i] = ImageByte(i);
  return image;
}

// Cartridge offset (address & 0x0FFF) of a bank's byte.
uint8_t BankByte(int bank, uint16_t offset) { return ImageByte(size_t(bank) * 0x1000 + (offset & 0x0FFF)); }

class RealConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quavox-cart-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    Insert(Image(0x1000));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Loads the image as a cartridge and powers the console on, at count 0.
  void Insert(const std::vector<uint8_t>& image) {
    std::string printed;
    ASSERT_TRUE(Load(MakeFile("cart" + std::to_string(image.size()), image), printed)) << image.size();
    ASSERT_EQ(printed, "");
    PowerOn();
  }

  // What the last Load loaded: the reset powers its banks on.
  static inline Cartridge Loaded;

  static void PowerOn() {
    Cpu.CyclePeriod = 0;
    ResetRealConsole(Cpu, Loaded);
  }

  // Loads with the image dirtied first, so that clearing is really tested.
  static bool Load(const std::string& path, std::string& printed) {
    std::fill(std::begin(MemoryImage), std::end(MemoryImage), 0x5A);
    ::testing::internal::CaptureStdout();
    const bool loaded = LoadCartridge(path.c_str(), nullptr, Loaded);
    std::fflush(stdout);
    printed = ::testing::internal::GetCapturedStdout();
    return loaded;
  }

  static uint8_t Read(uint16_t address) { return RealConsoleBus::Read(Cpu, address); }

  // Writes and returns what the write printed.
  static std::string Write(uint16_t address, uint8_t value) {
    ::testing::internal::CaptureStdout();
    RealConsoleBus::Write(Cpu, address, value);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // Steps one instruction and returns what it printed.
  static std::string Step() {
    ::testing::internal::CaptureStdout();
    StepRealConsole(Cpu);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  static void At(int64_t elapsed) { Cpu.CycleCount = -elapsed; }
  static int64_t Elapsed() { return -Cpu.CycleCount; }

  static uint8_t* TiaRegisters() { return Cpu.Chips->Tia.WriteRegisters; }

  static bool CellsAreZero(int from, int to) {
    return std::all_of(MemoryImage + from, MemoryImage + to, [](uint8_t b) { return b == 0; });
  }

  fs::path dir_;
};

// --- The address decode -----------------------------------------------------

TEST_F(RealConsoleTest, TiaWritesKeepTheirBitsAtEveryMirror) {
  struct Case {
    uint16_t address;
    uint8_t value;
    uint8_t cell, kept;
  };
  const Case cases[] = {
      {0x0019, 0xFF, 0x19, 0x0F}, {0x005A, 0xFF, 0x1A, 0x0F}, {0x0115, 0xFF, 0x15, 0x0F},
      {0x0256, 0xF7, 0x16, 0x07}, {0x0D17, 0xFF, 0x17, 0x1F}, {0x2C58, 0xEA, 0x18, 0x0A},
      {0xE000, 0xAB, 0x00, 0xAB}, {0x0041, 0xCD, 0x01, 0xCD}, {0x0314, 0x99, 0x14, 0x99},
      {0x0E7F, 0x12, 0x3F, 0x12}, {0x8059, 0x3C, 0x19, 0x0C},
  };
  for (const Case& c : cases) {
    std::memset(MemoryImage, 0, 0x200);
    std::memset(TiaRegisters(), 0, 64);
    At(100);
    EXPECT_EQ(Write(c.address, c.value), "") << std::hex << c.address;
    EXPECT_EQ(TiaRegisters()[c.cell], c.kept) << std::hex << c.address;
    for (int r = 0; r < 64; r++) {
      if (r != c.cell) {
        ASSERT_EQ(TiaRegisters()[r], 0) << std::hex << c.address << " touched register " << r;
      }
    }
    // The memory image's cells are the minimal machine's alone.
    for (int a = 0; a < 0x200; a++) ASSERT_EQ(MemoryImage[a], 0) << std::hex << c.address << " touched " << a;
    EXPECT_EQ(Elapsed(), 100) << std::hex << c.address;
  }
}

// The TIA's 16 read registers, whatever was written to them, drive bits 7
// and 6 alone: the collisions and the paddles drive 0, the buttons (INPT4,
// INPT5) up, and $xE and $xF nothing. Bits 5-0 read the byte of the access
// before, whichever it was: a read or a write, anywhere on the bus, a TIA
// read's own included.
TEST_F(RealConsoleTest, TiaReadsDriveTheirTopBitsAndTheBusTheRest) {
  for (uint16_t r = 0; r < 0x40; r++) {
    if (r != WSYNC) Write(r, 0xFF);
  }
  MemoryImage[0x80] = 0x5A;
  MemoryImage[0xC3] = 0xFF;
  const uint8_t driven[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0, 0};
  struct Before {
    const char* access;
    void (*make)();
    uint8_t onTheBus;
  };
  const Before befores[] = {
      {"RAM read", [] { Read(0x0080); }, 0x5A},
      {"RAM read at a mirror", [] { Read(0x05C3); }, 0xFF},
      {"RAM write", [] { Write(0x00A1, 0xC9); }, 0xC9},
      {"cartridge read", [] { Read(0xF123); }, BankByte(0, 0x123)},
      {"refused cartridge write", [] { Write(0xF777, 0x6E); }, 0x6E},
      {"TIA write", [] { Write(0x0019, 0xB7); }, 0xB7},
      {"WSYNC write", [] { Write(0x0002, 0x01); }, 0x01},
      {"RIOT read", [] { Read(0x0280); }, 0xFF},
      {"RIOT write", [] { Write(0x0281, 0x2A); }, 0x2A},
      {"TIA read", [] { Write(0x00A1, 0x3F); Read(0x000C); }, 0xBF},
  };
  for (const Before& before : befores) {
    for (uint16_t base : {0x0000, 0x0030, 0x0040, 0x0170, 0x0230, 0x0E40, 0x2000, 0xE070}) {
      for (uint16_t r = 0; r < 16; r++) {
        At(100);
        before.make();
        const uint8_t expected = uint8_t(driven[r] | (before.onTheBus & 0x3F));
        EXPECT_EQ(Read(uint16_t(base + r)), expected) << std::hex << base + r << " after a " << before.access;
      }
    }
  }
}

TEST_F(RealConsoleTest, RamAnswersAtEveryMirror) {
  struct Case {
    uint16_t written, read;
    uint8_t cell;
  };
  const Case cases[] = {
      {0x0080, 0x0080, 0x80}, {0x01A5, 0x00A5, 0xA5}, {0x00A6, 0x05A6, 0xA6}, {0x01FF, 0x00FF, 0xFF},
      {0x0480, 0x0D80, 0x80}, {0x2CC0, 0x00C0, 0xC0}, {0xE1F0, 0x0DF0, 0xF0}, {0x0C9A, 0x819A, 0x9A},
  };
  uint8_t value = 0x11;
  for (const Case& c : cases) {
    value += 0x22;
    EXPECT_EQ(Write(c.written, value), "") << std::hex << c.written;
    EXPECT_EQ(Read(c.read), value) << std::hex << c.written << " read at " << c.read;
    EXPECT_EQ(MemoryImage[c.cell], value) << std::hex << c.written;
  }
  // The stack page is RAM, not storage of its own; the TIA's cells were never touched.
  EXPECT_TRUE(CellsAreZero(0x100, 0x200));
  EXPECT_TRUE(CellsAreZero(0x00, 0x80));
}

// SWCHA and SWCHB read their output registers where the direction register
// makes a pin an output, and the joysticks (all 1) or the switches at rest
// (0x3F: bits 2, 4 and 5 unconnected, reading 1) elsewhere; the direction registers read back. Written at one mirror,
// read at the next.
TEST_F(RealConsoleTest, RiotPortsFollowTheirDirectionRegisters) {
  EXPECT_EQ(Read(0x0280), 0xFF);
  EXPECT_EQ(Read(0x0281), 0x00);
  EXPECT_EQ(Read(0x0282), 0x3F);
  EXPECT_EQ(Read(0x0283), 0x00);
  struct Case {
    uint8_t swacnt, swcha, swbcnt, swchb;
    uint8_t readA, readB;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0x3F}, {0x00, 0x5A, 0x00, 0xF4, 0xFF, 0x3F},
      {0xFF, 0x5A, 0xFF, 0x5A, 0x5A, 0x5A}, {0xF0, 0x05, 0xF0, 0xA5, 0x0F, 0xAF},
      {0x0F, 0x00, 0x0F, 0x00, 0xF0, 0x30}, {0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0x3F},
  };
  const uint16_t mirrors[] = {0x0280, 0x02A8, 0x0388, 0x0F98, 0x2290, 0xE2B8};
  const size_t count = sizeof mirrors / sizeof mirrors[0];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case& c = cases[i];
    const uint16_t to = mirrors[i % count], from = mirrors[(i + 1) % count];
    EXPECT_EQ(Write(to + 1, c.swacnt) + Write(to + 0, c.swcha) + Write(to + 3, c.swbcnt) + Write(to + 2, c.swchb), "");
    EXPECT_EQ(Read(from + 0), c.readA) << i;
    EXPECT_EQ(Read(from + 1), c.swacnt) << i;
    EXPECT_EQ(Read(from + 2), c.readB) << i;
    EXPECT_EQ(Read(from + 3), c.swbcnt) << i;
  }
  EXPECT_TRUE(CellsAreZero(0x00, 0x200)) << "the ports are not RAM";
}

// --- The timer ------------------------------------------------------------------

// Written at one count, read so many cycles later: the figures measured on the
// console, at the registers' usual addresses and at some mirrors.
TEST_F(RealConsoleTest, TimerGivesTheMeasuredCounts) {
  struct Case {
    uint16_t timer;
    uint8_t value;
    int64_t cycles;
    uint16_t intim;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x0294, 100, 24, 0x0284, 76},    {0x0295, 100, 80, 0x0284, 90},   {0x0296, 20, 300, 0x0284, 15},
      {0x0297, 20, 3017, 0x0284, 17},   {0x0295, 2, 45, 0x0284, 0xE3},   {0x039E, 49, 640, 0x02AC, 39},
      {0x029C, 100, 24, 0x028C, 76},    {0x2F97, 20, 3017, 0xE2A6, 17},
  };
  for (const Case& c : cases) {
    At(1000);
    EXPECT_EQ(Write(c.timer, c.value), "");
    At(1000 + c.cycles);
    EXPECT_EQ(Read(c.intim), c.expected) << std::hex << c.timer << " " << std::dec << int(c.value) << " after "
                                         << c.cycles;
  }
}

// Each interval, loaded with 3: the first decrement one cycle after the write,
// then one an interval; 0 held for an interval; the underflow to 0xFF with the
// flag, then one a cycle, wrapping.
TEST_F(RealConsoleTest, TimerCountsEachIntervalThroughTheUnderflow) {
  struct Row {
    int64_t intervals, plus;
    uint8_t count, flags;
  };
  const Row rows[] = {
      {0, 0, 3, 0},       {0, 1, 2, 0},       {1, 0, 2, 0},    {1, 1, 1, 0},
      {2, 0, 1, 0},       {2, 1, 0, 0},       {3, 0, 0, 0},    {3, 1, 0xFF, 0x80},
      {3, 2, 0xFE, 0x80}, {3, 0x100, 0x00, 0x80}, {3, 0x101, 0xFF, 0x80},
  };
  const struct { uint16_t address; int64_t interval; } timers[] = {
      {0x0294, 1}, {0x0295, 8}, {0x0296, 64}, {0x0297, 1024}};
  for (const auto& t : timers) {
    for (const Row& r : rows) {
      const int64_t cycles = r.intervals * t.interval + r.plus;
      At(500);
      Write(t.address, 3);
      At(500 + cycles);
      EXPECT_EQ(Read(0x0285), r.flags) << "interval " << t.interval << " after " << cycles;
      EXPECT_EQ(Read(0x0284), r.count) << "interval " << t.interval << " after " << cycles;
    }
  }
}

// Reads before the underflow leave the count alone; TIMINT never clears the
// flag; INTIM past the underflow clears it and counts on at the interval from
// what it read, until the next underflow.
TEST_F(RealConsoleTest, ReadingIntimAfterTheUnderflowClearsTheFlag) {
  At(0);
  Write(0x0295, 100);
  At(10);
  EXPECT_EQ(Read(0x0284), 98);
  At(20);
  EXPECT_EQ(Read(0x0284), 97);
  At(80);
  EXPECT_EQ(Read(0x0284), 90);

  At(1000);
  Write(0x0295, 2);
  At(1020);
  EXPECT_EQ(Read(0x0285), 0x80);
  At(1021);
  EXPECT_EQ(Read(0x028D), 0x80) << "TIMINT at a mirror, the flag still set";
  EXPECT_EQ(Read(0x0285), 0x80);
  At(1045);
  EXPECT_EQ(Read(0x0285), 0x80);
  EXPECT_EQ(Read(0x0284), 0xE3) << "one a cycle since the underflow, TIMINT reads between";
  EXPECT_EQ(Read(0x0285), 0x00);
  EXPECT_EQ(Read(0x0284), 0xE3);
  At(1045 + 80);
  EXPECT_EQ(Read(0x0284), 0xD9);
  EXPECT_EQ(Read(0x0285), 0x00);
  // 0xE3 intervals of 8 and a cycle after the read: the second underflow.
  At(1045 + 0xE3 * 8);
  EXPECT_EQ(Read(0x0285), 0x00);
  EXPECT_EQ(Read(0x0284), 0x00);
  At(1045 + 0xE3 * 8 + 1);
  EXPECT_EQ(Read(0x0285), 0x80);
  At(1045 + 0xE3 * 8 + 3);
  EXPECT_EQ(Read(0x02A4), 0xFD);
  EXPECT_EQ(Read(0x0285), 0x00);
}

// A write to any timer register loads it and clears the flag; the edge
// control (A4 = 0) and the ports leave the timer alone.
TEST_F(RealConsoleTest, WritingTheTimerClearsTheFlag) {
  At(0);
  Write(0x0296, 1);
  At(100);
  ASSERT_EQ(Read(0x0285), 0x80);
  EXPECT_EQ(Write(0x02BF, 5), "");  // T1024T, with A3 and A5 set
  EXPECT_EQ(Read(0x0285), 0x00);
  EXPECT_EQ(Read(0x0284), 5);
  for (uint16_t other : {0x0284, 0x0285, 0x0287, 0x028F, 0x0280, 0x0283}) Write(other, 0x77);
  At(100 + 1024);
  EXPECT_EQ(Read(0x0284), 4);
  At(100 + 1025);
  EXPECT_EQ(Read(0x0284), 3);
  EXPECT_EQ(Read(0x0285), 0x00);
}

// Powered on as if T1024T had been loaded with 0 at the reset: 0 at the
// reset's count, underflowed one cycle later.
TEST_F(RealConsoleTest, TimerPowersOnAsT1024TLoadedWithZero) {
  for (int64_t period : {int64_t{0}, int64_t{-5000}}) {
    Cpu.CyclePeriod = period;
    ResetRealConsole(Cpu, Loaded);
    ASSERT_EQ(Cpu.CycleCount, period);
    EXPECT_EQ(Read(0x0285), 0x00);
    EXPECT_EQ(Read(0x0284), 0x00);
    Cpu.CycleCount = period - 1;
    EXPECT_EQ(Read(0x0285), 0x80);
    Cpu.CycleCount = period - 3;
    EXPECT_EQ(Read(0x0284), 0xFD);
  }
}

// --- WSYNC ----------------------------------------------------------------------

// At every mirror, a write that ends on a line boundary waits for nothing,
// one that ends past it until the next; a second write at the same count (a
// read-modify-write's) adds nothing; a write at any later count waits again.
TEST_F(RealConsoleTest, WsyncWaitsOnceForEachCount) {
  struct Case {
    int64_t before, after;
  };
  const Case cases[] = {{0, 0}, {1, 76}, {75, 76}, {76, 76}, {77, 152}, {151, 152}, {152, 152}, {153, 228}};
  for (uint16_t address : {0x0002, 0x0042, 0x0102, 0x2C02, 0xE242}) {
    for (const Case& c : cases) {
      PowerOn();
      At(c.before);
      EXPECT_EQ(Write(address, 0xFF), "");
      EXPECT_EQ(Elapsed(), c.after) << c.before << " via 0x" << std::hex << address;
      Write(address, 0xFF);
      EXPECT_EQ(Elapsed(), c.after) << "second write, " << c.before << " via 0x" << std::hex << address;
      At(c.after + 2);
      Write(address, 0xFF);
      EXPECT_EQ(Elapsed(), c.after + 76) << "later write, " << c.before << " via 0x" << std::hex << address;
      EXPECT_EQ(TiaRegisters()[WSYNC], 0);
    }
  }
}

// --- The cartridge --------------------------------------------------------------

TEST_F(RealConsoleTest, EachSchemePowersOnInItsBank) {
  const struct { size_t size; int bank; } cases[] = {{0x1000, 0}, {0x2000, 1}, {0x4000, 0}, {0x8000, 0}};
  for (const auto& c : cases) {
    Insert(Image(c.size));
    for (uint16_t offset : {0x000, 0x123, 0x800, 0xFF0, 0xFFC, 0xFFD}) {
      EXPECT_EQ(Read(0xF000 | offset), BankByte(c.bank, offset)) << c.size << " at " << std::hex << offset;
    }
    EXPECT_EQ(Cpu.PC, BankByte(c.bank, 0xFFC) | BankByte(c.bank, 0xFFD) << 8) << c.size;
    EXPECT_EQ(Cpu.S, 0xFF);
    EXPECT_EQ(Cpu.CycleCount, 0);
  }
}

// Any access to a hot spot at any mirror, read or write, selects its bank; a
// read there returns the new bank's byte; the window answers at every mirror.
TEST_F(RealConsoleTest, HotSpotsSelectBanksByReadAndByWrite) {
  const struct { size_t size; uint16_t first; int banks; } schemes[] = {
      {0x2000, 0x1FF8, 2}, {0x4000, 0x1FF6, 4}, {0x8000, 0x1FF4, 8}};
  enum Way { ReadLow, ReadHigh, WriteMirror3, WriteMirrorD };
  for (const auto& s : schemes) {
    Insert(Image(s.size));
    for (Way way : {ReadLow, ReadHigh, WriteMirror3, WriteMirrorD}) {
      for (int bank = 0; bank < s.banks; bank++) {
        const uint16_t hotSpot = uint16_t(s.first + bank);
        Read(uint16_t(s.first + (bank + 1) % s.banks));  // away from the bank first
        switch (way) {
          case ReadLow: EXPECT_EQ(Read(hotSpot), BankByte(bank, hotSpot)); break;
          case ReadHigh: EXPECT_EQ(Read(hotSpot | 0xE000), BankByte(bank, hotSpot)); break;
          case WriteMirror3: EXPECT_EQ(Write(hotSpot | 0x2000, 0), ""); break;
          case WriteMirrorD: EXPECT_EQ(Write(hotSpot | 0xC000, 0xFF), ""); break;
        }
        for (uint16_t address : {0x1000, 0x1123, 0x3123, 0x5FF0, 0xF123, 0xFFFD}) {
          EXPECT_EQ(Read(address), BankByte(bank, address))
              << s.size << " way " << way << " bank " << bank << " at " << std::hex << address;
        }
      }
    }
  }
}

// Addresses beside a scheme's hot spots, and the hot spots of the others, are
// plain cartridge bytes: a read switches nothing, a write is refused.
TEST_F(RealConsoleTest, OtherAddressesSwitchNoBank) {
  const struct { size_t size; int bank; std::vector<uint16_t> plain; } cases[] = {
      {0x1000, 0, {0x1FF4, 0x1FF6, 0x1FF8, 0x1FF9, 0x1FFB}},
      {0x2000, 1, {0x1FF0, 0x1FF6, 0x1FF7, 0x1FFA, 0x0FF8}},
      {0x4000, 0, {0x1FF5, 0x1FFA, 0x1FFB, 0x0FF6}},
      {0x8000, 0, {0x1FF3, 0x1FFC, 0x1FFF, 0x0FF5}},
  };
  // Loaded after an 8 KiB cartridge, a 4 KiB one has no hot spots of its own.
  Insert(Image(0x2000));
  for (const auto& c : cases) {
    Insert(Image(c.size));
    for (uint16_t address : c.plain) {
      if (address & 0x1000) {
        EXPECT_EQ(Read(address), BankByte(c.bank, address)) << c.size << " " << std::hex << address;
        EXPECT_NE(Write(address, 0), "") << c.size << " " << std::hex << address;
      } else {
        // Without A12 these are the RIOT's registers, whatever their low bits.
        Read(address);
        Write(address, 0);
      }
      EXPECT_EQ(Read(0xF123), BankByte(c.bank, 0x123)) << c.size << " after " << std::hex << address;
    }
  }
}

TEST_F(RealConsoleTest, TwoKilobytesFillTheWindowTwice) {
  Insert(Image(0x0800));
  for (uint16_t offset : {0x000, 0x123, 0x7FF}) {
    for (uint16_t base : {0x1000, 0x1800, 0x3800, 0xF000, 0xF800}) {
      EXPECT_EQ(Read(base + offset), ImageByte(offset)) << std::hex << base + offset;
    }
  }
  EXPECT_EQ(Cpu.PC, ImageByte(0x7FC) | ImageByte(0x7FD) << 8);
}

// Each address of cartridge space reports its first refused write only, the
// address as the program gave it; the reset forgets them.
TEST_F(RealConsoleTest, CartridgeWritesAreReportedOncePerAddress) {
  const uint16_t addresses[] = {0xF000, 0x1000, 0x3FFF, 0xF123, 0x1123, 0x9123};
  for (int round = 0; round < 2; round++) {
    for (uint16_t address : addresses) {
      char message[64];
      std::snprintf(message, sizeof message, "Illegal write @ 0x%X\n", unsigned(address));
      EXPECT_EQ(Write(address, 0xA5), message);
      EXPECT_EQ(Write(address, 0x5A), "") << std::hex << address;
      EXPECT_EQ(Read(address), BankByte(0, address)) << std::hex << address;
    }
    PowerOn();
  }
}

// --- The loader -----------------------------------------------------------------

TEST_F(RealConsoleTest, LoadsEachCartridgeIntoItsOwnImage) {
  for (size_t size : {0x0800u, 0x1000u, 0x2000u, 0x4000u, 0x8000u}) {
    std::string printed;
    ASSERT_TRUE(Load(MakeFile("load" + std::to_string(size), Image(size)), printed)) << size;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(RomSize, int32_t(size));
    EXPECT_EQ(RomAddress, int32_t(0x10000 - size));
    EXPECT_EQ(CartridgeSize, int32_t(size));
    for (size_t i = 0; i < size; i++) ASSERT_EQ(CartridgeRom[i], ImageByte(i)) << size << " byte " << i;
    // 2 KiB also fill the half above, as their mirror; everything else is clear.
    size_t clearFrom = size;
    if (size == 0x0800) {
      clearFrom = 0x1000;
      for (size_t i = 0; i < size; i++) ASSERT_EQ(CartridgeRom[0x800 + i], ImageByte(i)) << "mirror byte " << i;
    }
    EXPECT_TRUE(std::all_of(CartridgeRom + clearFrom, std::end(CartridgeRom), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(CellsAreZero(0, MemoryImageSize)) << size;
  }
}

TEST_F(RealConsoleTest, RefusedCartridgesPrintTheirMessageAndLeaveTheImagesZero) {
  const auto wrongSize = [](const std::string& shown, const char* hex) {
    return "Error: ROM '" + shown + "' has the wrong size (0x" + hex +
           ").. Only 2K, 4K, 8K, 10K (DPC), 12K, 16K, 32K and 64K ROMs, and 3F or 3E ROMs of up to 512K in 2K "
           "banks, are supported with -tia, and any size up to 512K with -bs..\n";
  };
  const auto arm = [](const std::string& shown, const char* scheme) {
    return "Error: ROM '" + shown + "' is " + scheme +
           " cartridge, driven by an ARM processor on the cartridge.. quavox does not run ARM cartridges..\n";
  };
  std::vector<uint8_t> dpcPlus = Image(0x8000), elf = Image(0x1000);
  for (size_t at : {0x100, 0x200}) std::copy_n("DPC+", 4, dpcPlus.begin() + at);
  std::copy_n("\x7F" "ELF\x01\x01", 6, elf.begin());
  elf[0x10] = 1;   // relocatable
  elf[0x12] = 40;  // for the ARM
  const struct { std::string path, message; } cases[] = {
      {MakeFile("dpcplus", dpcPlus), arm((dir_ / "dpcplus").string(), "a DPC+")},
      {MakeFile("elf", elf), arm((dir_ / "elf").string(), "an ELF")},
      {MakeFile("empty", {}), wrongSize((dir_ / "empty").string(), "0")},
      {MakeFile("one", Image(1)), wrongSize((dir_ / "one").string(), "1")},
      {MakeFile("short", Image(0x07FF)), wrongSize((dir_ / "short").string(), "7FF")},
      {MakeFile("odd", Image(3000)), wrongSize((dir_ / "odd").string(), "BB8")},
      {MakeFile("long", Image(0x1001)), wrongSize((dir_ / "long").string(), "1001")},
      {MakeFile("huge", Image(0x80800)), wrongSize((dir_ / "huge").string(), "80800")},
      {(dir_ / "missing.bin").string(), "Error: Can't open source ROM file '" + (dir_ / "missing.bin").string() + "'\n"},
      {dir_.string(), "Error: Can't open source ROM file '" + dir_.string() + "'\n"},
#ifndef _WIN32
      // Control characters are not allowed in Windows file names.
      {MakeFile("esc\x1B" "name", Image(5)), wrongSize((dir_ / "esc\\x1Bname").string(), "5")},
      {"/dev/null", "Error: Can't open source ROM file '/dev/null'\n"},
#endif
  };
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_FALSE(Load(c.path, printed)) << c.path;
    EXPECT_EQ(printed, c.message);
    EXPECT_TRUE(CellsAreZero(0, MemoryImageSize)) << c.path;
    EXPECT_TRUE(std::all_of(std::begin(CartridgeRom), std::end(CartridgeRom), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(RomSize, 0) << c.path;
  }
}

// --- Instructions stepped on the real console --------------------------------------

// A 4 KiB cartridge whose program starts at $F000.
std::vector<uint8_t> Program(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> image(0x1000, 0xEA);
  std::copy(code.begin(), code.end(), image.begin());
  image[0xFFC] = 0x00;
  image[0xFFD] = 0xF0;
  return image;
}

// The NMOS INC writes WSYNC twice in one instruction and still waits one line.
TEST_F(RealConsoleTest, ReadModifyWriteOnWsyncWaitsOneLine) {
  Insert(Program({0xE6, 0x02,           // INC WSYNC   5 cycles
                  0x85, 0x02,           // STA WSYNC   3
                  0xEE, 0x42, 0x00,     // INC $0042   6
                  0x0E, 0x02, 0x01}));  // ASL $0102   6
  const int64_t after[] = {76, 152, 228, 304};
  for (int64_t expected : after) {
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Elapsed(), expected);
  }
}

// Every kind of store to WSYNC, stepped so that it ends a cycle before a line
// boundary, on it and a cycle past it: the processor goes on at the first
// boundary at or after the store's end. The read-modify-writes store twice.
TEST_F(RealConsoleTest, StoresToWsyncGoOnAtTheFirstBoundaryAtOrAfterTheirEnd) {
  struct Case {
    const char* store;
    std::vector<uint8_t> code;
    int64_t cycles;
  };
  const Case cases[] = {
      {"STA zp", {0x85, 0x02}, 3},          {"STX abs", {0x8E, 0x02, 0x00}, 4},
      {"STA abs,X", {0x9D, 0x02, 0x00}, 5}, {"STA (zp),Y", {0x91, 0x80}, 6},
      {"INC zp", {0xE6, 0x02}, 5},          {"DEC abs,X", {0xDE, 0x42, 0x01}, 7},
  };
  struct End {
    int64_t at, goesOn;
  };
  const End ends[] = {{151, 152}, {152, 152}, {153, 228}};
  for (const Case& c : cases) {
    Insert(Program(c.code));
    for (const End& end : ends) {
      PowerOn();
      MemoryImage[0x80] = 0x02;  // the pointer of STA (zp),Y: WSYNC
      MemoryImage[0x81] = 0x00;
      At(end.at - c.cycles);
      EXPECT_EQ(Step(), "");
      EXPECT_EQ(Elapsed(), end.goesOn) << c.store << " ending at " << end.at;
    }
  }
}

// TIM64T = 10, then LDA INTIM / BNE until 0. The reads come at 4 + 7k cycles
// after the write (the write at cycle 6); the count reaches 0 at 9 intervals
// and a cycle, 577: the first such read is at 578, k = 82; BNE falls through 2
// cycles later.
TEST_F(RealConsoleTest, PollingIntimEndsWhenTheTimerReachesZero) {
  Insert(Program({0xA9, 0x0A,              // F000 LDA #10
                  0x8D, 0x96, 0x02,        // F002 STA TIM64T
                  0xAD, 0x84, 0x02,        // F005 LDA INTIM
                  0xD0, 0xFB,              // F008 BNE F005
                  0x4C, 0x0A, 0xF0}));     // F00A JMP F00A
  int steps = 0;
  while (Cpu.PC != 0xF00A && steps < 1000) {
    Step();
    steps++;
  }
  EXPECT_EQ(Cpu.PC, 0xF00A);
  EXPECT_EQ(Elapsed(), 6 + 578 + 2);
  EXPECT_EQ(steps, 2 + 2 * 83);
  EXPECT_EQ(Cpu.A, 0);
}

// The stack page is RAM: a push at S = $FF lands at $FF; JSR and RTS go
// through it.
TEST_F(RealConsoleTest, TheStackIsRam) {
  std::vector<uint8_t> image = Program({0xA9, 0x42,        // F000 LDA #$42
                                        0x48,              // F002 PHA
                                        0x20, 0x10, 0xF0,  // F003 JSR F010
                                        0xA5, 0xFF});      // F006 LDA $FF
  image[0x010] = 0x60;                                     // F010 RTS
  Insert(image);
  Step();
  Step();
  EXPECT_EQ(MemoryImage[0xFF], 0x42);
  EXPECT_EQ(Cpu.S, 0xFE);
  Step();
  EXPECT_EQ(Cpu.PC, 0xF010);
  EXPECT_EQ(MemoryImage[0xFE], 0xF0);  // the return address, high byte first
  EXPECT_EQ(MemoryImage[0xFD], 0x05);
  Step();
  EXPECT_EQ(Cpu.PC, 0xF006);
  Cpu.A = 0;
  Step();
  EXPECT_EQ(Cpu.A, 0x42);
  EXPECT_TRUE(CellsAreZero(0x100, 0x200));
}

// An 8 KiB program that switches banks under its own feet: the next opcode
// comes from the bank the hot spot selected. An INC of cartridge space
// writes twice and is reported once.
TEST_F(RealConsoleTest, ProgramSwitchesBanksAsItRuns) {
  std::vector<uint8_t> image(0x2000, 0xEA);
  for (int bank = 0; bank < 2; bank++) {
    image[bank * 0x1000 + 0xFFC] = 0x00;
    image[bank * 0x1000 + 0xFFD] = 0xF0;
    image[bank * 0x1000 + 0xFF8] = uint8_t(0xB0 + bank);
  }
  const uint8_t bank1[] = {0xAD, 0xF8, 0x1F};                     // F000 LDA $1FF8
  const uint8_t bank0[] = {0xEA, 0xEA, 0xEA, 0xA2, 0x11,          // F003 LDX #$11
                           0xEE, 0x00, 0xF0};                     // F005 INC $F000
  std::copy(std::begin(bank1), std::end(bank1), image.begin() + 0x1000);
  std::copy(std::begin(bank0), std::end(bank0), image.begin());
  image[0x1003] = 0xA2;  // bank 1: LDX #$22
  image[0x1004] = 0x22;
  Insert(image);
  ASSERT_EQ(Cpu.PC, 0xF000);
  Step();
  EXPECT_EQ(Cpu.A, 0xB0) << "the hot spot's byte from the bank it selected";
  Step();
  EXPECT_EQ(Cpu.X, 0x11);
  EXPECT_EQ(Step(), "Illegal write @ 0xF000\n");
  EXPECT_EQ(Read(0xF000), 0xEA);
}

// --- The TIA's channels over a long stretch -------------------------------------

// A stretch without a register write runs in one go (a slow sample rate, a
// long wait), and a DAC's channel, which does not tick, catches its divider
// up in one step when a write reaches it: both must leave the channels
// exactly as a run that stops every 19 cycles, as at the default rate, and
// writes AUDF again each time, which reaches the channels at once. The cases
// leave the channels, with a first setting run for a while, as a DAC whose
// passes change nothing (full registers), a DAC still filling its
// registers, tones and noise, and a divider above a newly lowered AUDF.
TEST(TiaAudioRunTest, AStretchRunInOneGoEndsAsTheSameTicksStepByStep) {
  struct Case {
    uint8_t firstAudc, firstAudf;
    int64_t firstCycles;
    uint8_t audc, audf;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 5},     {0, 31, 1000, 0, 5}, {8, 2, 3000, 0, 3},  {4, 0, 0, 4, 0},
      {4, 31, 2000, 4, 6}, {8, 2, 500, 8, 2},   {15, 9, 700, 15, 9}, {1, 1, 900, 1, 1},
  };
  // Writes at distinct counts, one cycle apart, from `count` down; the two
  // channels' dividers differ.
  auto writeBoth = [](TiaChip& tia, uint8_t reg, uint8_t value, int64_t count) {
    for (int ch = 0; ch < 2; ch++) {
      const uint8_t v = reg == AUDF0 ? uint8_t((value + ch) & 0x1F) : value;
      WriteTiaControl(tia, uint8_t(reg + ch), v, count - ch);
      tia.WriteRegisters[reg + ch] = v;
    }
  };
  for (const Case& c : cases) {
    for (int64_t cycles : {190, 1403, 60000}) {
      TiaChip inOneGo;
      ResetTia(inOneGo, 0);
      WriteTiaVolume(inOneGo, 0, 9, 0);
      WriteTiaVolume(inOneGo, 1, 10, -1);
      writeBoth(inOneGo, AUDC0, c.firstAudc, -1);
      writeBoth(inOneGo, AUDF0, c.firstAudf, -3);
      RunTiaAudio(inOneGo, -5 - c.firstCycles);
      const int64_t start = -6 - c.firstCycles;
      writeBoth(inOneGo, AUDC0, c.audc, start);
      writeBoth(inOneGo, AUDF0, c.audf, start - 2);
      const int64_t end = start - 4 - cycles;
      TiaChip stepByStep = inOneGo;
      RunTiaAudio(inOneGo, end);
      for (int64_t count = start - 23; count > end; count -= 19) {
        writeBoth(stepByStep, AUDF0, c.audf, count);
        AdvanceTiaAudio(stepByStep, count - 1);
      }
      AdvanceTiaAudio(stepByStep, end);
      // A last write brings both runs' DAC dividers up to the end.
      for (TiaChip* tia : {&inOneGo, &stepByStep}) {
        writeBoth(*tia, AUDF0, c.audf, end - 1);
        RunTiaAudio(*tia, end - 2);
      }
      const std::string which = "AUDC " + std::to_string(c.firstAudc) + " then " + std::to_string(c.audc) +
                                ", AUDF " + std::to_string(c.firstAudf) + " then " + std::to_string(c.audf) + ", " +
                                std::to_string(cycles) + " cycles";
      EXPECT_EQ(inOneGo.Audio.Ticking, stepByStep.Audio.Ticking) << which;
      int levels[2][2];
      TiaLevels(inOneGo, end - 2, levels[0][0], levels[0][1]);
      TiaLevels(stepByStep, end - 2, levels[1][0], levels[1][1]);
      for (int ch = 0; ch < 2; ch++) {
        const AudioChannel& a = inOneGo.Audio.Channels[ch];
        const AudioChannel& b = stepByStep.Audio.Channels[ch];
        EXPECT_EQ(a.Divider, b.Divider) << which << ", channel " << ch;
        EXPECT_EQ(a.Noise, b.Noise) << which << ", channel " << ch;
        EXPECT_EQ(a.Pulse, b.Pulse) << which << ", channel " << ch;
        EXPECT_EQ(a.Ticks, b.Ticks) << which << ", channel " << ch;
        EXPECT_EQ(levels[0][ch], levels[1][ch]) << which << ", channel " << ch;
      }
    }
  }
}

// --- The inputs -----------------------------------------------------------------

InputPins Pins(uint8_t joysticks, uint8_t switches, uint8_t buttons) { return {joysticks, switches, buttons}; }

// The changes a list of presses makes, at a clock of 1,000 cycles a second
// where not said: presses at their cycle, held inputs let go at the end of
// their hold (at least a cycle later), overlapping holds of one input merged,
// toggles flipping and staying, and no change where nothing changes.
TEST(InputChanges, PressesBecomeChangesOfThePins) {
  using N = InputName;
  struct Case {
    const char* what;
    std::vector<InputPress> presses;
    std::vector<InputChange> changes;
    int32_t clock = 1000;
  };
  const InputPins rest = InputsAtRest;
  const Case cases[] = {
      {"nothing", {}, {}},
      {"fire", {{N::Fire, 1, 0.5}}, {{1000, Pins(0xFF, 0x3F, 0x00)}, {1500, rest}}},
      {"at NTSC's clock", {{N::Fire, 2.5, 0.1}}, {{2986800, Pins(0xFF, 0x3F, 0)}, {3106272, rest}}, 1194720},
      {"at PAL's clock", {{N::Reset, 2.5, 0.1}}, {{2964000, Pins(0xFF, 0x3E, 0x80)}, {3082560, rest}}, 1185600},
      {"each direction", {{N::Up, 1, 1}, {N::Down, 2, 1}, {N::Left, 3, 1}, {N::Right, 4, 1}},
       {{1000, Pins(0xEF, 0x3F, 0x80)},
        {2000, Pins(0xDF, 0x3F, 0x80)},
        {3000, Pins(0xBF, 0x3F, 0x80)},
        {4000, Pins(0x7F, 0x3F, 0x80)},
        {5000, rest}}},
      {"all directions at once", {{N::Right, 1, 0.1}, {N::Left, 1, 0.1}, {N::Down, 1, 0.1}, {N::Up, 1, 0.1}},
       {{1000, Pins(0x0F, 0x3F, 0x80)}, {1100, rest}}},
      {"reset and select across each other", {{N::Select, 0.002, 0.1}, {N::Reset, 0.001, 0.002}},
       {{1, Pins(0xFF, 0x3E, 0x80)}, {2, Pins(0xFF, 0x3C, 0x80)}, {3, Pins(0xFF, 0x3D, 0x80)}, {102, rest}}},
      {"overlapping holds", {{N::Fire, 1.5, 1}, {N::Fire, 1, 1}}, {{1000, Pins(0xFF, 0x3F, 0)}, {2500, rest}}},
      {"a hold inside another", {{N::Fire, 1, 2}, {N::Fire, 1.5, 0.1}}, {{1000, Pins(0xFF, 0x3F, 0)}, {3000, rest}}},
      {"a hold that starts where another ends", {{N::Fire, 1, 0.5}, {N::Fire, 1.5, 0.5}},
       {{1000, Pins(0xFF, 0x3F, 0)}, {2000, rest}}},
      {"a hold shorter than a cycle", {{N::Fire, 1, 0.0001}}, {{1000, Pins(0xFF, 0x3F, 0)}, {1001, rest}}},
      {"the colour switch there and back", {{N::Bw, 2, 0.1}, {N::Bw, 1, 0.1}},
       {{1000, Pins(0xFF, 0x37, 0x80)}, {2000, rest}}},
      {"the difficulties stay on A", {{N::P0a, 0, 0.1}, {N::P1a, 0.5, 0.1}},
       {{0, Pins(0xFF, 0x7F, 0x80)}, {500, Pins(0xFF, 0xFF, 0x80)}}},
      {"two toggles at one cycle", {{N::P0a, 1, 0.1}, {N::P0a, 1, 0.1}}, {}},
      {"a press no run reaches", {{N::Fire, 1e300, 0.1}, {N::Fire, 1, 1e300}}, {{1000, Pins(0xFF, 0x3F, 0)}}},
  };
  for (const Case& c : cases) {
    const std::vector<InputChange> changes = InputChanges(c.presses, c.clock);
    ASSERT_EQ(changes.size(), c.changes.size()) << c.what;
    for (size_t i = 0; i < changes.size(); i++) {
      EXPECT_EQ(changes[i].Elapsed, c.changes[i].Elapsed) << c.what << " " << i;
      EXPECT_TRUE(changes[i].Pins == c.changes[i].Pins)
          << c.what << " " << i << std::hex << ": " << int(changes[i].Pins.Joysticks) << " "
          << int(changes[i].Pins.Switches) << " " << int(changes[i].Pins.Buttons);
    }
  }
}

// What the program reads of the inputs at each count, at the registers'
// mirrors: every change from its cycle on, the right joystick and its button
// never pressed, SWCHA's and SWCHB's output pins reading their output
// registers whatever is pressed, and INPT4's low bits the bus. A power-on
// puts everything at rest and forgets the schedule.
TEST_F(RealConsoleTest, ReadsSeeTheInputsFromTheirCycleOn) {
  using N = InputName;
  const std::vector<InputChange> changes = InputChanges(
      {{N::Fire, 0.1, 0.1}, {N::Up, 0.15, 0.1}, {N::Right, 0.15, 0.2}, {N::Reset, 0.3, 0.1}, {N::Bw, 0.3, 0},
       {N::Select, 0.4, 0.1}, {N::P1a, 0.45, 0}},
      1000);
  EXPECT_TRUE(InputsSettledAt(Cpu.Chips->Riot.Inputs, 0)) << "nothing scheduled";
  ScheduleInputs(Cpu.Chips->Riot.Inputs, changes);
  EXPECT_FALSE(InputsSettledAt(Cpu.Chips->Riot.Inputs, -499));
  EXPECT_TRUE(InputsSettledAt(Cpu.Chips->Riot.Inputs, -500));
  struct Case {
    int64_t elapsed;
    uint8_t inpt4, swcha, swchb;
  };
  const Case cases[] = {
      {0, 0x80, 0xFF, 0x3F},   {99, 0x80, 0xFF, 0x3F},  {100, 0x00, 0xFF, 0x3F}, {149, 0x00, 0xFF, 0x3F},
      {150, 0x00, 0x6F, 0x3F}, {199, 0x00, 0x6F, 0x3F}, {200, 0x80, 0x6F, 0x3F}, {250, 0x80, 0x7F, 0x3F},
      {349, 0x80, 0x7F, 0x36}, {350, 0x80, 0xFF, 0x36}, {300, 0x80, 0xFF, 0x36}, {399, 0x80, 0xFF, 0x36},
      {400, 0x80, 0xFF, 0x35}, {449, 0x80, 0xFF, 0x35}, {450, 0x80, 0xFF, 0xB5}, {100000, 0x80, 0xFF, 0xB7},
  };
  // Time only moves on: the case at 300 is read after those at 349 and 350,
  // and sees what they did, the release of right.
  const uint16_t inpt4[] = {0x000C, 0x003C, 0x014C, 0x0E7C, 0xE00C};
  const uint16_t ports[] = {0x0280, 0x02A8, 0x0388, 0x0F98, 0xE2B8};
  int64_t last = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case& c = cases[i];
    const int64_t elapsed = std::max(last, c.elapsed);
    last = elapsed;
    At(elapsed);
    Write(0x00A1, 0x2A);  // the bus's low bits for INPT4
    EXPECT_EQ(Read(inpt4[i % 5]), c.inpt4 | 0x2A) << c.elapsed;
    At(elapsed);
    EXPECT_EQ(Read(inpt4[i % 5] + 1), 0x80 | (0x2A & 0x3F)) << c.elapsed << ": INPT5";
    EXPECT_EQ(Read(ports[i % 5]), c.swcha) << c.elapsed;
    EXPECT_EQ(Read(ports[i % 5] + 2), c.swchb) << c.elapsed;
    // Output pins read the output registers, the inputs only where they are inputs.
    Write(0x0281, 0xF0);
    Write(0x0280, 0xA5);
    Write(0x0283, 0x0F);
    Write(0x0282, 0x50);
    EXPECT_EQ(Read(ports[i % 5]), 0xA0 | (c.swcha & 0x0F)) << c.elapsed;
    EXPECT_EQ(Read(ports[i % 5] + 2), 0x00 | (c.swchb & 0xF0)) << c.elapsed;
    Write(0x0281, 0x00);
    Write(0x0283, 0x00);
  }
  PowerOn();
  At(100);
  EXPECT_EQ(Read(0x0C) & 0x80, 0x80);
  EXPECT_EQ(Read(0x0280), 0xFF);
  At(450);
  EXPECT_EQ(Read(0x0282), 0x3F);
}

}  // namespace

// The bus without banks fetches code from its own table and has the general
// bus run the instructions it cannot fetch so: code in the TIA's and the
// RAM's mirrors, and instructions whose operands lie past the end of the
// RAM and of the window, in the TIA (whose byte there, the bus's with bits
// 5-0, takes the load to $1090, not to RAM at $0090). Run on both,
// instruction by instruction, a program that goes through all of them must
// leave the same registers, cycle count and data bus after every
// instruction, and the same RAM and TIA registers.
struct Snapshot {
  uint8_t A, X, Y, P, S, DataBus;
  uint16_t PC;
  int64_t CycleCount;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const ConsoleState& cpu) {
  return {cpu.A, cpu.X, cpu.Y, cpu.P, cpu.S, cpu.DataBus, cpu.PC, cpu.CycleCount};
}

struct Recorder {
  std::vector<Snapshot>* taken;
  size_t left;
  bool operator()(ConsoleState& cpu, uint16_t) {
    taken->push_back(Take(cpu));
    return --left == 0;
  }
};

TEST_F(RealConsoleTest, TheBusWithoutBanksRunsCodeAsTheGeneralBusDoes) {
  const std::vector<uint8_t> code = {
      0xA9, 0x4C, 0x85, 0x80, 0xA9, 0x00, 0x85, 0x81,  // F800 RAM $80: JMP $F900, run at its mirror $0180 and $2080
      0xA9, 0xF9, 0x85, 0x82,                          //
      0xA9, 0xEA, 0x85, 0xFC, 0x85, 0xFD,              //      RAM $FC: NOP, NOP
      0xA9, 0xAD, 0x85, 0xFE, 0xA9, 0x90, 0x85, 0xFF,  //      RAM $FE: LDA $xx90, its high byte read from the TIA
      0x4C, 0xFE, 0x1F,                                //      JMP $1FFE: the same at the window's end
  };
  const std::vector<uint8_t> loop = {
      0xE6, 0x90,        // F900 INC $90
      0xAD, 0x84, 0x02,  //      LDA INTIM
      0xA6, 0x90,        //      LDX $90
      0xE0, 0x03,        //      CPX #3
      0xB0, 0x03,        //      BCS +3
      0x4C, 0xFE, 0x1F,  //      JMP $1FFE
      0x4C, 0xFC, 0x00,  //      JMP $00FC: from RAM on into the TIA's mirror at $0100
  };
  for (const size_t size : {size_t{0x800}, size_t{0x1000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> image(size, 0xEA);
    const size_t origin = size - 0x800;  // $F800
    std::copy(code.begin(), code.end(), image.begin() + origin);
    std::copy(loop.begin(), loop.end(), image.begin() + origin + 0x100);
    image[size - 4] = 0x00;  // the reset vector: $F800
    image[size - 3] = 0xF8;
    image[size - 2] = 0xAD;  // $1FFE: LDA $xx90, the high byte from the TIA at $2000
    image[size - 1] = 0x90;
    constexpr size_t Instructions = 3000;

    Insert(image);
    std::vector<Snapshot> general;
    for (size_t i = 0; i < Instructions; i++) {
      StepRealConsole(Cpu);
      general.push_back(Take(Cpu));
    }
    const std::vector<uint8_t> generalRam(MemoryImage + 0x80, MemoryImage + 0x100);
    const std::vector<uint8_t> generalTia(TiaRegisters(), TiaRegisters() + 64);

    PowerOn();
    std::vector<Snapshot> fixed;
    Recorder recorder{&fixed, Instructions};
    RunFixedCartridge(Cpu, recorder);
    ASSERT_EQ(fixed.size(), Instructions);
    for (size_t i = 0; i < Instructions; i++)
      ASSERT_TRUE(fixed[i] == general[i]) << "instruction " << i << ": PC " << std::hex << fixed[i].PC << " against "
                                          << general[i].PC;
    EXPECT_EQ(std::vector<uint8_t>(MemoryImage + 0x80, MemoryImage + 0x100), generalRam);
    EXPECT_EQ(std::vector<uint8_t>(TiaRegisters(), TiaRegisters() + 64), generalTia);
    // The path went where it was meant to: through the TIA's mirror, the
    // RAM's in the stack page, and past the window's end.
    const auto visited = [&](uint16_t from, uint16_t to) {
      return std::any_of(general.begin(), general.end(), [&](const Snapshot& s) { return s.PC >= from && s.PC < to; });
    };
    EXPECT_TRUE(visited(0x0100, 0x0180));
    EXPECT_TRUE(visited(0x0180, 0x0200));
    EXPECT_TRUE(visited(0x2000, 0x2080));
    EXPECT_TRUE(visited(0x00FC, 0x0100));
  }
}
