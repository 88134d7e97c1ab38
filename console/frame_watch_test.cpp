// The loop watch's comparison (frame_watch.h): two frame boundaries are one
// state exactly when nothing the program can see tells them apart. Each case
// takes a boundary, then a second one changed in one part of the state (or
// moved in time), and says whether the watch declares the loop.
#include "frame_watch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus.h"
#include "console.h"

namespace {

struct Boundary {
  uint8_t a = 1, x = 2, y = 3, p = 0x24, s = 0xF0, dataBus = 2;
  uint16_t pc = 0xF123;
  int64_t count = -1000;
};

constexpr int64_t FrameCycles = 262 * 76;

void Take(ConsoleChips& chips, const Boundary& b) {
  WatchConsoleFrame(&chips, b.a, b.x, b.y, b.p, b.s, b.pc, b.dataBus, 0, b.count);
}

struct Case {
  std::string name;
  BankScheme scheme;
  // Changes the second boundary, the chips and the RAM before it is taken.
  std::function<void(Boundary&, ConsoleChips&)> change;
  bool loops;
};

TEST(FrameWatch, DeclaresALoopExactlyWhereTheProgramCannotTellTheBoundariesApart) {
  auto later = [](Boundary& b, ConsoleChips& chips, int64_t cycles) {
    b.count -= cycles;
    chips.Riot.TimerStart -= cycles;
    chips.Cartridge.Dpc.ClockCount -= cycles;
  };
  const std::vector<Case> cases = {
      {"the same state", BankScheme::K4, [](Boundary&, ConsoleChips&) {}, true},
      {"a frame later, the timer loaded as long before",
       BankScheme::K4, [&](Boundary& b, ConsoleChips& c) { later(b, c, FrameCycles); }, true},
      {"the audio counters apart", BankScheme::K4,
       [](Boundary&, ConsoleChips& c) { c.Tia.Audio.Channels[0].Noise ^= 5; c.Tia.Audio.NextTick += 7; }, true},
      {"A", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.a++; }, false},
      {"X", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.x++; }, false},
      {"Y", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.y++; }, false},
      {"P", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.p ^= 1; }, false},
      {"S", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.s--; }, false},
      {"PC", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.pc++; }, false},
      {"the data bus", BankScheme::K4, [](Boundary& b, ConsoleChips&) { b.dataBus = 6; }, false},
      {"the place in the line", BankScheme::K4,
       [&](Boundary& b, ConsoleChips& c) { later(b, c, FrameCycles + 1); }, false},
      {"the timer's time since its load", BankScheme::K4,
       [](Boundary&, ConsoleChips& c) { c.Riot.TimerStart--; }, false},
      {"the timer's value", BankScheme::K4, [](Boundary&, ConsoleChips& c) { c.Riot.TimerValue++; }, false},
      {"the timer's interval", BankScheme::K4, [](Boundary&, ConsoleChips& c) { c.Riot.TimerShift = 3; }, false},
      // Run out, the timer counts one a cycle and wraps: 256 cycles on it
      // reads the same, one cycle on it does not.
      {"a timer run out, 256 cycles on", BankScheme::K4,
       [](Boundary&, ConsoleChips& c) { c.Riot.TimerStart += 256 * 100; }, true},
      {"a timer run out, 257 cycles on", BankScheme::K4,
       [](Boundary&, ConsoleChips& c) { c.Riot.TimerStart += 256 * 100 + 1; }, false},
      {"a port", BankScheme::K4, [](Boundary&, ConsoleChips& c) { c.Riot.Ports[1] = 0x0F; }, false},
      {"the RIOT's RAM", BankScheme::K4, [](Boundary&, ConsoleChips&) { MemoryImage[0xFF] ^= 1; }, false},
      {"a TIA write register", BankScheme::K4,
       [](Boundary&, ConsoleChips& c) { c.Tia.WriteRegisters[AUDF0] ^= 1; }, false},
      {"the bank", BankScheme::F8SC, [](Boundary&, ConsoleChips& c) { c.Cartridge.Banks[0] ^= 1; }, false},
      {"FE's armed access", BankScheme::FE, [](Boundary&, ConsoleChips& c) { c.Cartridge.Armed = true; }, false},
      {"the Superchip's RAM", BankScheme::F8SC, [](Boundary&, ConsoleChips& c) { c.Cartridge.Ram[0x7F] ^= 1; }, false},
      {"RAM past the Superchip's", BankScheme::F8SC,
       [](Boundary&, ConsoleChips& c) { c.Cartridge.Ram[0x80] ^= 1; }, true},
      {"3E's last RAM byte", BankScheme::B3E, [](Boundary&, ConsoleChips& c) { c.Cartridge.Ram[0x7FFF] ^= 1; }, false},
      {"E7's RAM page", BankScheme::E7, [](Boundary&, ConsoleChips& c) { c.Cartridge.Ram[0x7FF] ^= 1; }, false},
      {"DPC's random number", BankScheme::DPC, [](Boundary&, ConsoleChips& c) { c.Cartridge.Dpc.Random ^= 1; }, false},
      {"a DPC counter", BankScheme::DPC, [](Boundary&, ConsoleChips& c) { c.Cartridge.Dpc.Counters[3]++; }, false},
      // The oscillator is compared as it stands at the boundary: steps not
      // yet counted count, however the chip keeps them.
      {"DPC's oscillator a frame later, counted as far", BankScheme::DPC,
       [&](Boundary& b, ConsoleChips& c) { later(b, c, FrameCycles); }, true},
      {"DPC's oscillator with steps more to count", BankScheme::DPC,
       [](Boundary&, ConsoleChips& c) { c.Cartridge.Dpc.ClockCount += 1000; }, false},
  };
  for (const Case& c : cases) {
    auto chips = std::make_unique<ConsoleChips>();
    std::memset(chips.get(), 0, sizeof *chips);
    std::memset(MemoryImage + 0x80, 0x5A, 0x80);
    chips->Cartridge.Scheme = c.scheme;
    chips->Riot.TimerStart = -500;
    chips->Riot.TimerValue = 40;
    chips->Riot.TimerShift = 6;
    chips->Cartridge.Dpc.Random = 1;
    chips->Cartridge.Dpc.MusicModes = 7;
    chips->Cartridge.Dpc.Tops[5] = 9;
    chips->Cartridge.Dpc.ClockCount = -400;
    if (c.name.find("run out") != std::string::npos) chips->Riot.TimerValue = 0;
    StartFrameWatch(true, c.scheme, 0, FrameCycles);
    Boundary first;
    Take(*chips, first);
    ASSERT_FALSE(LoopFound.load()) << c.name;
    Boundary second = first;
    second.count -= 3 * FrameCycles;
    chips->Riot.TimerStart -= 3 * FrameCycles;
    chips->Cartridge.Dpc.ClockCount -= 3 * FrameCycles;
    c.change(second, *chips);
    Take(*chips, second);
    EXPECT_EQ(LoopFound.load(), c.loops) << c.name;
    if (c.loops) {
      EXPECT_EQ(Loop.StartCycle, 1000) << c.name;
      EXPECT_EQ(Loop.Frames, 1) << c.name;
      EXPECT_EQ(Loop.LengthCycles, second.count == first.count - 3 * FrameCycles ? 3 * FrameCycles
                                                                                : first.count - second.count)
          << c.name;
    }
    StopFrameWatch();
  }
}

// Boundaries before the last change of an input count for no loop: the
// state at them is not the one the program runs on from there.
TEST(FrameWatch, NoLoopFromBeforeTheLastInput) {
  auto chips = std::make_unique<ConsoleChips>();
  std::memset(chips.get(), 0, sizeof *chips);
  StartFrameWatch(true, BankScheme::K4, 0, FrameCycles);
  FrameWatchFromCycle = 2000;
  Boundary b;
  for (int frame = 0; frame < 3; frame++) {
    b.count = -1000 - frame * FrameCycles;
    chips->Riot.TimerStart = b.count;
    Take(*chips, b);
  }
  // Boundaries at 1000 (before the input) and then 20,912 and 40,824: the
  // loop starts at the first after it.
  EXPECT_TRUE(LoopFound.load());
  EXPECT_EQ(Loop.StartCycle, 1000 + FrameCycles);
  EXPECT_EQ(Loop.Frames, 1);
  FrameWatchFromCycle = 0;
  StopFrameWatch();
}

}  // namespace
