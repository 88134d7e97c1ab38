// The cartridge's scheme as a user meets it: "-bs" forcing one under
// "-tia", the header naming it, the names and the machine "-bs" is refused
// for, and the ARM cartridges refused before anything is written. A child
// process per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "player_test.h"

namespace {

using testing_process::ReadFile;
using testing_process::Result;

const std::string Roms = QUAVOX_ROM_DIR;

class CartridgeOptionTest : public PlayerTest {
 protected:
  CartridgeOptionTest() : PlayerTest("scheme") {}
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
};

std::string Header(const std::string& rom, const char* size, const char* address, const char* scheme) {
  return "Loaded '" + rom + "'\nSize:\t\t$" + size + "\nAddress:\t$" + address + "\n" + "Scheme:\t\t" + scheme +
         "\nTV:\t\tNTSC\n";
}
const char Rest[] = "BufferSize:\t131072 samples\n Timed run: 1 seconds\n";

// How many different sample values a raw recording holds.
size_t DistinctSamples(const std::string& raw) {
  std::set<std::string> values;
  for (size_t at = 0; at + 2 <= raw.size(); at += 2) values.insert(raw.substr(at, 2));
  return values.size();
}

// The header names the scheme under "-tia", recognised or forced in any
// case; the forced one is the one that runs.
TEST_F(CartridgeOptionTest, TheHeaderNamesTheSchemeAndWhetherItWasForced) {
  struct Case {
    std::string rom;
    std::vector<std::string> options;
    std::string header;
  };
  const std::string f8 = Roms + "/bank_switch_f8.bin", f6 = Roms + "/bank_switch_f6.bin",
                    f4 = Roms + "/bank_switch_f4.bin", fixed = Roms + "/timer_frame.bin";
  const Case cases[] = {
      {f8, {}, Header(f8, "2000", "E000", "F8")},
      {f6, {}, Header(f6, "4000", "C000", "F6")},
      {f4, {}, Header(f4, "8000", "8000", "F4")},
      {fixed, {}, Header(fixed, "1000", "F000", "4K")},
      {f6, {"-bs", "f6"}, Header(f6, "4000", "C000", "F6 (forced)")},
      {f8, {"-BS", "4k"}, Header(f8, "2000", "E000", "4K (forced)")},
      {f8, {"-bs", "E0", "-bs", "F8"}, Header(f8, "2000", "E000", "F8 (forced)")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", c.rom, "-o", "out.raw", "-tia", "-time", "1", "-fast"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 0) << c.header;
    EXPECT_EQ(r.output, c.header + Rest);
  }

  // The F8 cartridge plays levels of its own in each bank; forced to 4K it
  // never leaves the first.
  ASSERT_EQ(Quavox({"-r", f8, "-o", "f8.raw", "-tia", "-time", "1", "-fast"}).exitCode, 0);
  ASSERT_EQ(Quavox({"-r", f8, "-o", "4k.raw", "-tia", "-time", "1", "-fast", "-bs", "4K"}).exitCode, 0);
  EXPECT_LT(DistinctSamples(ReadFile(Path("4k.raw"))), DistinctSamples(ReadFile(Path("f8.raw"))));
}

// The minimal machine has no schemes; a name no scheme has is refused with
// the ones there are. Both before any file is made, with exit code 1.
TEST_F(CartridgeOptionTest, RefusedSchemeOptions) {
  const std::string rom = Roms + "/bank_switch_f8.bin";
  const std::string needsTia = "Error: -bs needs -tia: the minimal machine has no cartridge schemes..\n";
  const std::string known = "The schemes are 2K, 4K, F8, F6, F4, F8SC, F6SC, F4SC, EF, EFSC, FA, E0, E7, 3F, 3E, "
                            "FE, UA, UASW, 0840, DPC..\n";
  const struct { std::vector<std::string> args; std::string output; } cases[] = {
      {{"-r", rom, "-bs", "F8"}, needsTia},
      {{"-bs", "F8"}, needsTia},
      {{"-r", rom, "-bs", "nope"}, needsTia},
      {{"-r", rom, "-tia", "-bs", "F9"}, "Error: Unknown cartridge scheme 'F9' for -bs.. " + known},
      {{"-r", rom, "-tia", "-bs", "DPC+"}, "Error: Unknown cartridge scheme 'DPC+' for -bs.. " + known},
      {{"-r", rom, "-tia", "-bs", ""}, "Error: Unknown cartridge scheme '' for -bs.. " + known},
      {{"-r", rom, "-tia", "-bs", "F8", "-bs", "x\x1B[2J"},
       "Error: Unknown cartridge scheme 'x\\x1B[2J' for -bs.. " + known},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "never.wav", "-wav", "-time", "1", "-fast"});
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.output;
    EXPECT_EQ(r.output, c.output);
    EXPECT_TRUE(Files().empty()) << c.output;
  }
}

// An image with an ARM driver's signature is refused by name when it loads,
// before the recording is made; forced into a scheme, it runs as one.
TEST_F(CartridgeOptionTest, ArmCartridgesAreRefusedBeforeAnythingIsWritten) {
  // The F4 cartridge with DPC+'s name twice in its first bank's fill.
  std::string dpcPlus = ReadFile(Roms + "/bank_switch_f4.bin");
  ASSERT_EQ(dpcPlus.size(), 0x8000u);
  ASSERT_EQ(dpcPlus.substr(0x800, 12), std::string(12, '\xFF'));
  dpcPlus.replace(0x800, 4, "DPC+");
  dpcPlus.replace(0x808, 4, "DPC+");
  Write("dpcplus.bin", dpcPlus);
  std::string elf(0x1000, '\0');
  elf.replace(0, 7, "\x7F" "ELF\x01\x01\x01");
  elf[0x10] = 1;
  elf[0x12] = 40;
  Write("game.elf", elf);
  std::string cdfjPlus(0x8000, '\xEA');
  cdfjPlus.replace(0x174, 12, std::string("PLUSCDFJ\x01\0\0\0", 12));
  Write("cdfj.bin", cdfjPlus);

  const std::string tail = " cartridge, driven by an ARM processor on the cartridge.. quavox does not run ARM "
                           "cartridges..\n Loading failed\n";
  const struct { const char* rom; std::string output; } cases[] = {
      {"dpcplus.bin", "Error: ROM 'dpcplus.bin' is a DPC+" + tail},
      {"game.elf", "Error: ROM 'game.elf' is an ELF" + tail},
      {"cdfj.bin", "Error: ROM 'cdfj.bin' is a CDFJ+" + tail},
  };
  const std::set<std::string> inputs = {"dpcplus.bin", "game.elf", "cdfj.bin"};
  for (const auto& c : cases) {
    Result r = Quavox({"-r", c.rom, "-o", "arm.wav", "-wav", "-tia", "-time", "1", "-fast"});
    EXPECT_EQ(r.exitCode, 1) << c.rom;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(Files(), inputs) << c.rom;
  }

  Result forced = Quavox({"-r", "dpcplus.bin", "-o", "f4.raw", "-tia", "-time", "1", "-fast", "-bs", "F4"});
  EXPECT_EQ(forced.exitCode, 0);
  EXPECT_EQ(forced.output, Header("dpcplus.bin", "8000", "8000", "F4 (forced)") + Rest);
  ASSERT_EQ(Quavox({"-r", Roms + "/bank_switch_f4.bin", "-o", "plain.raw", "-tia", "-time", "1", "-fast"}).exitCode,
            0);
  EXPECT_EQ(ReadFile(Path("f4.raw")), ReadFile(Path("plain.raw")));
}

}  // namespace
