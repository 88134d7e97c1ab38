// The stretch that tells a program's TV system: programs of frames of given
// lengths, their VSYNC starts written in several ways, measured on the real
// console; the rule that decides from the measure; and the console powered
// on again afterwards as a fresh one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine.h"
#include "real_console.h"
#include "step.h"
#include "tv_system.h"

namespace {

// One frame of a test program: its lines, how it writes VSYNC, and what
// else it does once.
struct Frame {
  int lines;
  int syncWrites = 1;  // writes of VSYNC with bit 1 set, one after another
  bool refused = false;  // a store to ROM, which is refused
};

enum class End { Loop, Halt };

constexpr uint8_t LdaImmediate = 0xA9, LdxImmediate = 0xA2, StaZeroPage = 0x85, StaAbsolute = 0x8D,
                  Dex = 0xCA, Bne = 0xD0, JmpAbsolute = 0x4C, Halt = 0x02;

// A 4K cartridge at $F000 that plays `frames` in turn, then plays them again
// or halts the chip. Each frame opens with a store to WSYNC, so that every
// VSYNC start falls at the same cycle of its line, and stores to WSYNC
// `lines` times in all: it is exactly `lines` lines. Every frame also stores
// its number to RAM $80.
std::vector<uint8_t> Program(const std::vector<Frame>& frames, End end) {
  std::vector<uint8_t> code;
  auto emit = [&](std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); };
  int number = 0;
  for (const Frame& frame : frames) {
    emit({StaZeroPage, WSYNC});
    if (frame.syncWrites > 0) {
      emit({LdaImmediate, 0x02});
      for (int i = 0; i < frame.syncWrites; i++) emit({StaZeroPage, VSYNC});
      emit({LdaImmediate, 0x00, StaZeroPage, VSYNC});
    }
    if (frame.refused) emit({StaAbsolute, 0x00, 0xF0});
    emit({LdaImmediate, uint8_t(++number), StaZeroPage, 0x80});
    for (int left = frame.lines - 1; left > 0;) {
      const int chunk = std::min(left, 255);
      // LDX #chunk; again: STA WSYNC; DEX; BNE again
      emit({LdxImmediate, uint8_t(chunk), StaZeroPage, WSYNC, Dex, Bne, 0xFB});
      left -= chunk;
    }
  }
  if (end == End::Loop) {
    emit({JmpAbsolute, 0x00, 0xF0});
  } else {
    emit({Halt});
  }
  std::vector<uint8_t> image(0x1000, 0xEA);
  std::copy(code.begin(), code.end(), image.begin());
  image[0xFFC] = 0x00;
  image[0xFFD] = 0xF0;
  return image;
}

// The stretch runs on the player's own: quavox-cpu's run of the general bus.
const ProgramRun RunStretch = RealConsoleMachine.RunProgram[1];

class TvSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tv_system_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Loads the program as a 4K cartridge and measures its stretch, and what
  // the stretch printed.
  FrameCount Measure(const std::vector<uint8_t>& image, std::string& printed) {
    const std::string path = (dir_ / "cart.bin").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const BankScheme k4 = BankScheme::K4;
    EXPECT_TRUE(LoadCartridge(path.c_str(), &k4, loaded_));
    Cpu.CyclePeriod = 0;
    ::testing::internal::CaptureStdout();
    const FrameCount count = MeasureFrames(loaded_, RunStretch);
    std::fflush(stdout);
    printed = ::testing::internal::GetCapturedStdout();
    return count;
  }

  std::filesystem::path dir_;
  Cartridge loaded_;
};

std::vector<Frame> Frames(int lines) { return {Frame{lines}}; }

// Each program's frames as the stretch measures them: every frame between
// two VSYNC starts, counted in lines, up to FramesMeasured of them or the
// stretch's two seconds, and those of PalFrameLines or more.
TEST_F(TvSystemTest, TheStretchMeasuresEachFrameBetweenTwoStarts) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    End end;
    FrameCount expected;
  };
  const Case cases[] = {
      {"NTSC's 262 lines", Frames(262), End::Loop, {10, 0, false}},
      {"a line short of PAL", Frames(286), End::Loop, {10, 0, false}},
      {"PAL's threshold", Frames(287), End::Loop, {10, 10, false}},
      {"PAL's 312 lines", Frames(312), End::Loop, {10, 10, false}},
      {"bit 1 written three times a frame", {Frame{312, 3}}, End::Loop, {10, 10, false}},
      {"no VSYNC", {Frame{312, 0}}, End::Loop, {0, 0, false}},
      {"312 and 262 in turn", {Frame{312}, Frame{262}}, End::Loop, {10, 5, false}},
      {"two of 312, one of 262", {Frame{312}, Frame{312}, Frame{262}}, End::Loop, {10, 7, false}},
      // 380,000 cycles a frame: six end within the 2,389,440 cycles.
      {"frames of 5,000 lines", Frames(5000), End::Loop, {6, 6, false}},
      {"a halt after three frames", {Frame{312}, Frame{312}, Frame{312}}, End::Halt, {0, 0, true}},
      {"a halt after the stretch", std::vector<Frame>(12, Frame{312}), End::Halt, {10, 10, false}},
  };
  for (const Case& c : cases) {
    std::string printed;
    const FrameCount count = Measure(Program(c.frames, c.end), printed);
    EXPECT_EQ(count.Frames, c.expected.Frames) << c.what;
    EXPECT_EQ(count.PalFrames, c.expected.PalFrames) << c.what;
    EXPECT_EQ(count.Halted, c.expected.Halted) << c.what;
    EXPECT_EQ(printed, "") << c.what;
    EXPECT_FALSE(QuietRun) << c.what;
  }
}

// PAL takes most of the frames measured; a tie, no frame, or a halt is NTSC.
TEST_F(TvSystemTest, MostFramesOfPalLengthMakePal) {
  struct Case {
    FrameCount count;
    TvSystem system;
  };
  const Case cases[] = {
      {{10, 10, false}, TvSystem::Pal}, {{10, 6, false}, TvSystem::Pal},  {{10, 5, false}, TvSystem::Ntsc},
      {{10, 0, false}, TvSystem::Ntsc}, {{0, 0, false}, TvSystem::Ntsc},  {{1, 1, false}, TvSystem::Pal},
      {{3, 2, false}, TvSystem::Pal},   {{10, 10, true}, TvSystem::Ntsc}, {{0, 0, true}, TvSystem::Ntsc},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameSystem(c.count), c.system) << c.count.Frames << " frames, " << c.count.PalFrames << " PAL";
  }
  EXPECT_EQ(CyclesPerSecondOf(TvSystem::Ntsc), 1194720);
  EXPECT_EQ(CyclesPerSecondOf(TvSystem::Pal), 1185600);
  EXPECT_STREQ(TvSystemName(TvSystem::Ntsc), "NTSC");
  EXPECT_STREQ(TvSystemName(TvSystem::Pal), "PAL");
}

// A stretch that wrote RAM and had its writes to ROM refused in silence
// leaves a console that powers on as a fresh one: RAM zero, the registers
// and the count from the reset, and a refused write reported again.
TEST_F(TvSystemTest, TheConsolePowersOnAgainAsAFreshOne) {
  for (End end : {End::Loop, End::Halt}) {
    std::string printed;
    Measure(Program({Frame{312, 1, true}, Frame{312, 1, true}}, end), printed);
    EXPECT_EQ(printed, "");
    EXPECT_NE(MemoryImage[0x80], 0);
    Cpu.CyclePeriod = 0;
    ResetRealConsole(Cpu, loaded_);
    for (int a = 0x80; a <= 0xFF; a++) ASSERT_EQ(MemoryImage[a], 0) << a;
    EXPECT_EQ(Cpu.CycleCount, 0);
    EXPECT_EQ(Cpu.PC, 0xF000);
    EXPECT_EQ(Cpu.Chips->Tia.WriteRegisters[VSYNC], 0);
    ::testing::internal::CaptureStdout();
    RealConsoleBus::Write(Cpu, 0xF000, 0);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Illegal write @ 0xF000\n");
  }
}

}  // namespace
