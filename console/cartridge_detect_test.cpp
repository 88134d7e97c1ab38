// How a cartridge image is recognised: images built here from the bytes that
// each scheme leaves in its code, at every size the schemes come in, the
// ARM drivers' signatures, the sizes no scheme takes, and the images that
// two rules could take, where the order decides; and the cartridges that
// the tests assemble.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cartridge.h"

namespace {

using Bytes = std::vector<uint8_t>;
using enum BankScheme;

constexpr size_t K = 1024;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes written into an image at an offset.
struct Edit {
  size_t at;
  Bytes bytes;
};

struct Image {
  size_t size;
  std::vector<Edit> edits = {};
  // Each 4 KiB bank's second 128 bytes made a copy of its first 128, as a
  // dump of a Superchip cartridge reads its RAM's two ports.
  bool superchip = false;
  // The second half made a copy of the first, edits included.
  bool mirrored = false;
};

// The filler holds none of the schemes' bytes: consecutive bytes differ by 7
// (by 36 across a page), no 4 KiB bank repeats its first 128 bytes, and no
// half of an image of up to 64 KiB repeats the other.
Bytes Build(const Image& layout) {
  Bytes image(layout.size);
  for (size_t i = 0; i < layout.size; i++) image[i] = uint8_t(i * 7 + 3 + (i >> 8) * 0x1D);
  for (const Edit& edit : layout.edits) std::copy(edit.bytes.begin(), edit.bytes.end(), image.begin() + edit.at);
  if (layout.superchip)
    for (size_t bank = 0; bank + 4 * K <= layout.size; bank += 4 * K) std::memcpy(&image[bank + 128], &image[bank], 128);
  if (layout.mirrored) std::memcpy(&image[layout.size / 2], &image[0], layout.size / 2);
  return image;
}

std::optional<BankScheme> Detected(const Bytes& image) {
  BankScheme scheme;
  if (!DetectScheme(image.data(), int32_t(image.size()), scheme)) return std::nullopt;
  return scheme;
}

std::string Arm(const Bytes& image) {
  const char* name = ArmSchemeOf(image.data(), int32_t(image.size()));
  return name ? name : "";
}

std::string Shown(std::optional<BankScheme> scheme) { return scheme ? SchemeName(*scheme) : "none"; }

struct Case {
  const char* what;
  Image image;
  // What DetectScheme says (none: false), and what ArmSchemeOf names ("":
  // none); an ARM image is detected as what it would be without its driver.
  std::optional<BankScheme> scheme;
  std::string arm = "";
};

void Check(const Case& c) {
  const Bytes image = Build(c.image);
  EXPECT_EQ(Shown(Detected(image)), Shown(c.scheme)) << c.what;
  EXPECT_EQ(Arm(image), c.arm) << c.what;
}

// Code that the schemes' bank switches leave in the image.
const Bytes Sta3E = {0x85, 0x3E};
const Bytes Sta3F = {0x85, 0x3F};
const Bytes StaE0 = {0x8D, 0xE0, 0x1F};   // E0: STA $1FE0
const Bytes LdaE7 = {0xAD, 0xE7, 0x1F};   // E7: LDA $1FE7
const Bytes LdaE4 = {0xAD, 0xE4, 0xFF};   // E7 at 8 KiB: LDA $FFE4
const Bytes StaUa = {0x8D, 0x40, 0x02};   // UA: STA $0240
const Bytes JsrFe = {0x20, 0x00, 0xD0, 0xC6, 0xC5};
const Bytes Lda0800 = {0xAD, 0x00, 0x08};
const Bytes StaF9 = {0x8D, 0xF9, 0x1F};   // F8: STA $1FF9
const Bytes StaFFF9 = {0x8D, 0xF9, 0xFF};

// A relocatable little-endian ARM ELF header, 52 bytes.
Bytes ElfHeader() {
  Bytes header(52, 0);
  const Bytes ident = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(ident.begin(), ident.end(), header.begin());
  header[0x10] = 1;   // ET_REL
  header[0x12] = 40;  // EM_ARM
  return header;
}
Bytes ElfCutTo(size_t length) {
  Bytes header = ElfHeader();
  header.resize(length);
  return header;
}
Bytes ElfWith(size_t at, uint8_t value) {
  Bytes header = ElfHeader();
  header[at] = value;
  return header;
}

TEST(CartridgeDetect, SizesAloneAndTheSizesNoSchemeTakes) {
  const Case cases[] = {
      {"2K", {2 * K}, K2},
      {"4K", {4 * K}, K4},
      {"8K", {8 * K}, F8},
      {"DPC's 8K and 2K", {10 * K}, DPC},
      {"DPC with 255 bytes more", {10 * K + 255}, DPC},
      {"DPC's largest", {10 * K + 256}, DPC},
      {"12K", {12 * K}, FA},
      {"16K", {16 * K}, F6},
      {"32K", {32 * K}, F4},
      {"64K", {64 * K}, EF},
      {"empty", {0}, std::nullopt},
      {"1 byte", {1}, std::nullopt},
      {"under 2K", {2 * K - 1}, std::nullopt},
      {"over 2K", {2 * K + 1}, std::nullopt},
      {"3000", {3000}, std::nullopt},
      {"past DPC's", {10 * K + 257}, std::nullopt},
      {"8K + 3", {8 * K + 3}, std::nullopt},
      {"14K without 3F's stores", {14 * K}, std::nullopt},
      {"128K without 3F's stores", {128 * K}, std::nullopt},
      {"256K without 3F's stores", {256 * K}, std::nullopt},
      {"512K without 3F's stores", {512 * K}, std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

// Every signature the rules know, each alone in an image of a size where it
// counts: the table's bytes, one by one.
TEST(CartridgeDetect, EachSignatureAloneNamesItsScheme) {
  struct Signatures {
    BankScheme scheme;
    size_t size;
    std::vector<Bytes> codes;
    int times;  // how many copies the image needs
  };
  const Signatures table[] = {
      {E0, 8 * K,
       {{0x8D, 0xE0, 0x1F}, {0x8D, 0xE0, 0x5F}, {0x8D, 0xE9, 0xFF}, {0x0C, 0xE0, 0x1F},
        {0xAD, 0xE0, 0x1F}, {0xAD, 0xE9, 0xFF}, {0xAD, 0xED, 0xFF}, {0xAD, 0xF3, 0xBF}},
       1},
      {E7, 16 * K,
       {{0xAD, 0xE2, 0xFF}, {0xAD, 0xE5, 0xFF}, {0xAD, 0xE5, 0x1F}, {0xAD, 0xE7, 0x1F},
        {0x0C, 0xE7, 0x1F}, {0x8D, 0xE7, 0xFF}, {0x8D, 0xE7, 0x1F}},
       1},
      {E7, 12 * K, {{0xAD, 0xE2, 0xFF}, {0x8D, 0xE7, 0x1F}}, 1},
      {E7, 8 * K, {{0xAD, 0xE4, 0xFF}, {0xAD, 0xE5, 0xFF}, {0xAD, 0xE6, 0xFF}}, 1},
      {UA, 8 * K,
       {{0x8D, 0x40, 0x02}, {0xAD, 0x40, 0x02}, {0xBD, 0x1F, 0x02}, {0x2C, 0xC0, 0x02},
        {0x8D, 0xC0, 0x02}, {0xAD, 0xC0, 0x02}},
       1},
      {FE, 8 * K,
       {{0x20, 0x00, 0xD0, 0xC6, 0xC5}, {0x20, 0xC3, 0xF8, 0xA5, 0x82}, {0xD0, 0xFB, 0x20, 0x73, 0xFE},
        {0xD0, 0xFB, 0x20, 0x68, 0xFE}, {0x20, 0x00, 0xF0, 0x84, 0xD6}},
       1},
      {B0840, 8 * K,
       {{0xAD, 0x00, 0x08}, {0xAD, 0x40, 0x08}, {0x2C, 0x00, 0x08}, {0x0C, 0x00, 0x08, 0x4C},
        {0x0C, 0xFF, 0x0F, 0x4C}},
       2},
      {B3F, 8 * K, {Sta3F}, 2},
      {B3F, 32 * K, {Sta3F}, 2},
  };
  for (const Signatures& s : table) {
    for (const Bytes& code : s.codes) {
      std::vector<Edit> edits;
      for (int n = 0; n < s.times; n++) edits.push_back({0x400 + size_t(n) * 0x1234, code});
      const Bytes image = Build({s.size, edits});
      EXPECT_EQ(Shown(Detected(image)), SchemeName(s.scheme)) << s.size << " " << testing::PrintToString(code);
      EXPECT_EQ(Arm(image), "");
      if (s.times > 1) {
        // One copy short, the image is the size's own scheme.
        edits.pop_back();
        EXPECT_NE(Shown(Detected(Build({s.size, edits}))), SchemeName(s.scheme))
            << "once " << testing::PrintToString(code);
      }
    }
  }
}

TEST(CartridgeDetect, TheSuperchipsRamAreaAndTheMirroredHalves) {
  const Case cases[] = {
      {"8K Superchip", {8 * K, {}, true}, F8SC},
      {"16K Superchip", {16 * K, {}, true}, F6SC},
      {"32K Superchip", {32 * K, {}, true}, F4SC},
      {"64K Superchip", {64 * K, {}, true}, EFSC},
      // 12 KiB has no Superchip form: FA's RAM is not looked for.
      {"12K with the RAM area repeated", {12 * K, {}, true}, FA},
      {"4K that is 2K twice", {4 * K, {}, false, true}, K2},
      {"8K that is 4K twice", {8 * K, {}, false, true}, K4},
      {"8K with one bank's RAM area repeated",
       {8 * K, {{0x1080, Bytes(128, 0)}, {0x1000, Bytes(128, 0)}}}, F8},
      {"16K that is 8K twice", {16 * K, {}, false, true}, F6},
  };
  for (const Case& c : cases) Check(c);
}

// Where two rules could take an image, the one tried first does.
TEST(CartridgeDetect, TheOrderDecidesBetweenTwoRules) {
  const Case cases[] = {
      {"Superchip before 4K twice", {8 * K, {}, true, true}, F8SC},
      {"Superchip before E0", {8 * K, {{0x400, StaE0}}, true}, F8SC},
      {"4K twice before E0", {8 * K, {{0x400, StaE0}}, false, true}, K4},
      {"E0 before 3E", {8 * K, {{0x400, StaE0}, {0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, E0},
      {"3E: one store to $3E and two to $3F", {8 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3E},
      {"3E needs two stores to $3F", {8 * K, {{0x500, Sta3E}, {0x600, Sta3F}}}, F8},
      {"one store to $3F is no 3F", {8 * K, {{0x600, Sta3F}}}, F8},
      {"3F before UA", {8 * K, {{0x600, Sta3F}, {0x700, Sta3F}, {0x800, StaUa}}}, B3F},
      {"UA before FE", {8 * K, {{0x800, StaUa}, {0x900, JsrFe}}}, UA},
      {"FE", {8 * K, {{0x900, JsrFe}}}, FE},
      {"FE with one store to $1FF9", {8 * K, {{0x900, JsrFe}, {0xA00, StaF9}}}, FE},
      {"FE with F8's two stores to $1FF9", {8 * K, {{0x900, JsrFe}, {0xA00, StaF9}, {0x1A00, StaF9}}}, F8},
      {"FE with F8's two stores to $FFF9", {8 * K, {{0x900, JsrFe}, {0xA00, StaFFF9}, {0x1A00, StaFFF9}}}, F8},
      {"FE before 0840", {8 * K, {{0x900, JsrFe}, {0xA00, Lda0800}, {0xB00, Lda0800}}}, FE},
      {"0840 needs one access twice",
       {8 * K, {{0xA00, Lda0800}, {0xB00, {0xAD, 0x40, 0x08}}}}, F8},
      {"0840 before E7's 8K accesses", {8 * K, {{0xA00, Lda0800}, {0xB00, Lda0800}, {0xC00, LdaE4}}}, B0840},
      {"E7's 12K and 16K accesses do not count at 8K", {8 * K, {{0xC00, LdaE7}}}, F8},
      {"E0 does not count at 12K", {12 * K, {{0xC00, StaE0}}}, FA},
      {"Superchip before E7", {16 * K, {{0xC00, LdaE7}}, true}, F6SC},
      {"E7 before 3E", {16 * K, {{0xC00, LdaE7}, {0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, E7},
      {"3E at 16K", {16 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3E},
      {"no 3F at 16K", {16 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, F6},
      {"Superchip before 3E", {32 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}, true}, F4SC},
      {"3E at 32K", {32 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x7000, Sta3F}}}, B3E},
      {"3F at 32K", {32 * K, {{0x600, Sta3F}, {0x7000, Sta3F}}}, B3F},
      {"3F at 64K before EF's tags", {64 * K, {{0x600, Sta3F}, {0x700, Sta3F}, {64 * K - 8, TextBytes("EFSC")}}}, B3F},
      {"EF's tag", {64 * K, {{64 * K - 8, TextBytes("EFEF")}}}, EF},
      {"EFSC's tag", {64 * K, {{64 * K - 8, TextBytes("EFSC")}}}, EFSC},
      {"EFSC's tag at $FFFA", {64 * K, {{64 * K - 6, TextBytes("EFSC")}}}, EFSC},
      {"EF's tag before the Superchip", {64 * K, {{64 * K - 8, TextBytes("EFEF")}}, true}, EF},
      {"a tag below the last 8 bytes", {64 * K, {{64 * K - 9, TextBytes("EFSC")}}}, EF},
      {"3F at 14K", {14 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, B3F},
      {"3E at 20K", {20 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3E},
      {"3F at 130K", {130 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, B3F},
      {"3F at 128K", {128 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, B3F},
      {"3E at 256K", {256 * K, {{0x500, Sta3E}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3E},
      {"3F at 512K", {512 * K, {{0x600, Sta3F}, {0x7FF00, Sta3F}}}, B3F},
      {"3F not in 2K banks", {5000, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      {"3F past 512K", {514 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      // The sizes the reference gives to schemes quavox does not carry.
      {"6K: the Supercharger's", {6 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      {"8 x 8448: the Supercharger's", {8 * 8448, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      {"24K: FA2's", {24 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      {"28K: FA2's", {28 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
      {"60K", {60 * K, {{0x600, Sta3F}, {0x700, Sta3F}}}, std::nullopt},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CartridgeDetect, TheArmDriversAreNamed) {
  const Bytes cdf = TextBytes("CDF");
  const Case cases[] = {
      {"DPC+ twice", {32 * K, {{0x100, TextBytes("DPC+")}, {0x200, TextBytes("DPC+")}}}, F4, "DPC+"},
      {"DPC+ once", {32 * K, {{0x100, TextBytes("DPC+")}}}, F4},
      {"DPC+ before the Superchip", {32 * K, {{0x400, TextBytes("DPC+")}, {0x500, TextBytes("DPC+")}}, true},
       F4SC, "DPC+"},
      {"DPC+ at 16K is no driver", {16 * K, {{0x100, TextBytes("DPC+")}, {0x200, TextBytes("DPC+")}}}, F6},
      {"29K: DPC+'s older form", {29 * K}, std::nullopt, "DPC+"},
      {"29K with the ARM loader: FA2's", {29 * K, {{0x200, {0xA0, 0xC1, 0x1F, 0xE0}}}}, std::nullopt},
      {"29K with the other ARM loader", {29 * K, {{0x3FC, {0x00, 0x80, 0x02, 0xE0}}}}, std::nullopt},
      {"29K, the loader past 1K", {29 * K, {{0x3FD, {0x00, 0x80, 0x02, 0xE0}}}}, std::nullopt, "DPC+"},
      {"CDF three times", {32 * K, {{0x20, cdf}, {0x24, cdf}, {0x7000, cdf}}}, F4, "CDF"},
      {"CDF twice", {32 * K, {{0x20, cdf}, {0x24, cdf}}}, F4},
      {"CDFJ's driver", {32 * K, {{0x20, TextBytes("CDFJCDFJCDFJ")}}}, F4, "CDFJ"},
      {"CDFJ's name past the driver", {32 * K, {{0x800, TextBytes("CDFJCDFJCDFJ")}}}, F4, "CDF"},
      {"CDFJ+'s driver", {32 * K, {{0x174, TextBytes(std::string("PLUSCDFJ\x01\0\0\0", 12))}}}, F4, "CDFJ+"},
      {"CDFJ+'s name without version 1", {32 * K, {{0x174, TextBytes("PLUSCDFJ")}}}, F4, "CDF"},
      {"CDFJ+ at 64K", {64 * K, {{0x174, TextBytes(std::string("PLUSCDFJ\x01\0\0\0", 12))}}}, EF, "CDFJ+"},
      {"CDF before 3F at 128K",
       {128 * K, {{0x20, cdf}, {0x24, cdf}, {0x28, cdf}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3F, "CDF"},
      {"CDF at 256K", {256 * K, {{0x20, cdf}, {0x24, cdf}, {0x28, cdf}}}, std::nullopt, "CDF"},
      {"CDF at 512K", {512 * K, {{0x20, cdf}, {0x24, cdf}, {0x28, cdf}}}, std::nullopt, "CDF"},
      {"CDF at 16K is no driver", {16 * K, {{0x20, cdf}, {0x24, cdf}, {0x28, cdf}}}, F6},
      {"CDF before DPC+",
       {32 * K, {{0x20, cdf}, {0x24, cdf}, {0x28, cdf}, {0x100, TextBytes("DPC+")}, {0x200, TextBytes("DPC+")}}},
       F4, "CDF"},
      {"BUS twice", {32 * K, {{0x100, TextBytes("BUS")}, {0x200, TextBytes("BUS")}}}, F4, "BUS"},
      {"BUS once", {32 * K, {{0x100, TextBytes("BUS")}}}, F4},
      // The reference looks for BUS after the Superchip and 3F.
      {"the Superchip before BUS", {32 * K, {{0x400, TextBytes("BUS")}, {0x500, TextBytes("BUS")}}, true}, F4SC},
      {"3F before BUS",
       {32 * K, {{0x100, TextBytes("BUS")}, {0x200, TextBytes("BUS")}, {0x600, Sta3F}, {0x700, Sta3F}}}, B3F},
      {"ELF", {8 * K, {{0, ElfHeader()}}}, F8, "ELF"},
      {"ELF of any size", {3000, {{0, ElfHeader()}}}, std::nullopt, "ELF"},
      {"ELF's smallest header", {52, {{0, ElfHeader()}}}, std::nullopt, "ELF"},
      {"shorter than a header", {51, {{0, ElfCutTo(51)}}}, std::nullopt},
      {"ELF big-endian", {3000, {{0, ElfWith(5, 2)}}}, std::nullopt},
      {"ELF executable", {3000, {{0, ElfWith(0x10, 2)}}}, std::nullopt},
      {"ELF for another machine", {3000, {{0, ElfWith(0x12, 3)}}}, std::nullopt},
      {"ELF's magic past the start", {3000, {{1, ElfHeader()}}}, std::nullopt},
      {"ELF before CDF", {32 * K, {{0, ElfHeader()}, {0x40, cdf}, {0x44, cdf}, {0x48, cdf}}}, F4, "ELF"},
  };
  for (const Case& c : cases) Check(c);
}

// The project's own cartridges, assembled by dasm: real code of each scheme,
// with the fill and the vectors an assembler leaves.
TEST(CartridgeDetect, OurAssembledCartridgesAreRecognised) {
  const struct {
    const char* rom;
    BankScheme scheme;
  } cases[] = {
      {"timer_frame", K4},           {"bank_switch_f8", F8}, {"bank_switch_f6", F6},
      {"bank_switch_f4", F4},        {"bench_f8", F8},       {"bench_f4", F4},
      {"bench_f8sc", F8SC},          {"dpc", DPC},           {"cartridge_f8sc", F8SC},
      {"cartridge_f6sc", F6SC},      {"cartridge_f4sc", F4SC}, {"cartridge_fa", FA},
      {"cartridge_ef", EF},          {"cartridge_efsc", EFSC}, {"cartridge_e0", E0},
      {"cartridge_e7_8k", E7},       {"cartridge_e7_12k", E7}, {"cartridge_e7_16k", E7},
      {"cartridge_3f", B3F},         {"cartridge_3e", B3E},    {"cartridge_fe", FE},
      {"cartridge_ua", UA},          {"cartridge_0840", B0840},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(QUAVOX_ROM_DIR) + "/" + c.rom + ".bin";
    std::ifstream file(path, std::ios::binary);
    const Bytes image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty()) << path;
    EXPECT_EQ(Shown(Detected(image)), SchemeName(c.scheme)) << c.rom;
    EXPECT_EQ(Arm(image), "") << c.rom;
  }
}

}  // namespace
