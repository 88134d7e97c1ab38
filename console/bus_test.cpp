// The console bus: the write-side decoding of the TIA registers, RAM, the
// stack page and refused writes, and WSYNC's move of the processor clock.
#include "bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "cpu.h"
#include "step.h"

namespace {

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(MemoryImage, 0, sizeof MemoryImage);
    Cpu.CycleCount = 0;
  }

  // Writes and returns what the write printed.
  static std::string Write(uint16_t address, uint8_t value) {
    ::testing::internal::CaptureStdout();
    WriteBus(Cpu, address, value);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  static int64_t Elapsed() { return -Cpu.CycleCount; }
};

TEST_F(BusTest, RegisterCellsKeepTheirBits) {
  struct Case {
    uint16_t address;
    uint8_t value;
    uint16_t cell;
    uint8_t kept;
  };
  const Case cases[] = {
      {AUDV0, 0xFF, 0x19, 0x0F}, {AUDV1, 0xFF, 0x1A, 0x0F}, {AUDC0, 0xFF, 0x15, 0x0F},
      {AUDC1, 0xF7, 0x16, 0x07}, {AUDF0, 0xFF, 0x17, 0x1F}, {AUDF1, 0xEA, 0x18, 0x0A},
      {0x00, 0xAB, 0x00, 0xAB},  {0x01, 0xAB, 0x01, 0xAB},  {0x14, 0xAB, 0x14, 0xAB},
      {0x1B, 0xAB, 0x1B, 0xAB},  {0x3F, 0xAB, 0x3F, 0xAB},
      // 0x40..0x7F fold onto the same registers on the write side.
      {0x59, 0xFF, 0x19, 0x0F},  {0x5A, 0x3C, 0x1A, 0x0C},  {0x57, 0xFF, 0x17, 0x1F},
      {0x40, 0xAB, 0x00, 0xAB},  {0x7F, 0xCD, 0x3F, 0xCD},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Write(c.address, c.value), "");
    EXPECT_EQ(MemoryImage[c.cell], c.kept) << std::hex << c.address;
    EXPECT_EQ(ReadBus(c.cell), c.kept) << std::hex << c.address;
    // Only the one cell changed; the fold's own address stays 0.
    for (int a = 0; a < 0x200; a++) {
      if (a != c.cell) {
        ASSERT_EQ(MemoryImage[a], 0) << std::hex << c.address << " touched " << a;
      }
    }
    EXPECT_EQ(Elapsed(), 0);
  }
}

TEST_F(BusTest, ReadsAreNeverFolded) {
  WriteBus(Cpu, 0x40, 0x77);
  EXPECT_EQ(ReadBus(0x40), 0);
  EXPECT_EQ(ReadBus(0x00), 0x77);
  // Every address reads its own cell.
  for (int a = 0; a < 0x10000; a++) MemoryImage[a] = uint8_t(a * 13 + 7);
  for (int a = 0; a < 0x10000; a++) ASSERT_EQ(ReadBus(uint16_t(a)), uint8_t(a * 13 + 7)) << a;
}

TEST_F(BusTest, RamAndTheStackPageAreSeparate) {
  EXPECT_EQ(Write(0x80, 0x11), "");
  EXPECT_EQ(Write(0x180, 0x22), "");
  EXPECT_EQ(Write(0x119, 0xFF), "");
  EXPECT_EQ(Write(0x1FF, 0x33), "");
  EXPECT_EQ(Write(0xFF, 0x44), "");
  EXPECT_EQ(Write(0x102, 0x55), "");
  EXPECT_EQ(MemoryImage[0x80], 0x11);
  EXPECT_EQ(MemoryImage[0x180], 0x22);
  EXPECT_EQ(MemoryImage[0x119], 0xFF);  // unmasked, and AUDV0 untouched
  EXPECT_EQ(MemoryImage[0x19], 0);
  EXPECT_EQ(MemoryImage[0x1FF], 0x33);
  EXPECT_EQ(MemoryImage[0xFF], 0x44);
  EXPECT_EQ(MemoryImage[0x102], 0x55);  // not WSYNC: the clock stays
  EXPECT_EQ(Elapsed(), 0);
}

TEST_F(BusTest, WritesFromPageTwoUpAreRefusedWithAMessage) {
  MemoryImage[0xF000] = 0xA9;
  MemoryImage[0xFFFF] = 0xF0;
  struct Case {
    uint16_t address;
    const char* message;
  };
  const Case cases[] = {
      {0x0200, "Illegal write @ 0x200\n"}, {0x0294, "Illegal write @ 0x294\n"},
      {0x1000, "Illegal write @ 0x1000\n"}, {0xF000, "Illegal write @ 0xF000\n"},
      {0xFFFF, "Illegal write @ 0xFFFF\n"},
  };
  for (const Case& c : cases) {
    const uint8_t before = MemoryImage[c.address];
    EXPECT_EQ(Write(c.address, 0x5A), c.message);
    EXPECT_EQ(MemoryImage[c.address], before);
  }
  EXPECT_EQ(MemoryImage[0x0200], 0);
  EXPECT_EQ(MemoryImage[0xF000], 0xA9);
  // Each refused write prints its own line: no count, no limit.
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 3; i++) WriteBus(Cpu, 0x0200, 0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Illegal write @ 0x200\nIllegal write @ 0x200\nIllegal write @ 0x200\n");
}

TEST_F(BusTest, WsyncMovesTheClockToTheNextLine) {
  struct Case {
    int64_t before, after;
  };
  const Case cases[] = {
      {0, 76}, {1, 76}, {75, 76}, {76, 152}, {77, 152}, {151, 152}, {152, 228},
      // An hour of console time in: the 64-bit counter keeps the arithmetic exact.
      {int64_t{1194720} * 3600, int64_t{1194720} * 3600 + 76},
      {int64_t{1194720} * 3600 + 1, int64_t{1194720} * 3600 + 76},
  };
  for (uint16_t address : {uint16_t(WSYNC), uint16_t(0x42)}) {
    for (const Case& c : cases) {
      Cpu.CycleCount = -c.before;
      EXPECT_EQ(Write(address, 0xFF), "");
      EXPECT_EQ(Elapsed(), c.after) << c.before << " via 0x" << std::hex << address;
      EXPECT_EQ(ReadBus(WSYNC), 0);  // the value is ignored, nothing stored
    }
  }
}

// A store to WSYNC sees its whole base cost on the clock already, and the step
// takes nothing more after the write.
TEST_F(BusTest, StoresToWsyncEndOnTheLineBoundary) {
  struct Case {
    const char* what;
    uint8_t bytes[3];
    int64_t before, after;
  };
  const Case cases[] = {
      {"STA WSYNC from 100", {0x85, 0x02, 0x00}, 100, 152},
      {"STA WSYNC from 73", {0x85, 0x02, 0x00}, 73, 152},
      {"STA WSYNC from 72", {0x85, 0x02, 0x00}, 72, 76},
      {"STX WSYNC from 0", {0x86, 0x02, 0x00}, 0, 76},
      {"STA abs 0x0042 from 71", {0x8D, 0x42, 0x00}, 71, 76},
      {"STA abs 0x0042 from 72", {0x8D, 0x42, 0x00}, 72, 152},
  };
  for (const Case& c : cases) {
    SetUp();
    std::memcpy(MemoryImage + 0x1000, c.bytes, 3);
    ResetCpu(Cpu);
    Cpu.PC = 0x1000;
    Cpu.CycleCount = -c.before;
    StepCpu(Cpu);
    EXPECT_EQ(Elapsed(), c.after) << c.what;
  }
}

// WSYNC moves the clock of the processor that stores to it, whichever record
// that is: a second processor stepped beside the global one leaves it alone.
TEST_F(BusTest, WsyncMovesTheRecordBeingStepped) {
  MemoryImage[0x1000] = 0x85;  // STA WSYNC
  MemoryImage[0x1001] = 0x02;
  M6502 other{};
  other.PC = 0x1000;
  other.CycleCount = -10;
  Cpu.CycleCount = -1000;
  StepCpu(other);
  EXPECT_EQ(-other.CycleCount, 76);
  EXPECT_EQ(-Cpu.CycleCount, 1000) << "the global processor did not move";
}

}  // namespace
