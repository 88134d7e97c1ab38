// How an image is recognised, as the reference emulator recognises it: by
// its size where only one scheme comes in that size, and otherwise by what
// the program must do to switch its banks, which leaves its bytes in the
// code (a load or store at a hot spot, a store to $3F), by the Superchip's
// RAM area as a dump of the cartridge shows it, and by the tags that some
// schemes write at the top of the image.
//
// The rules are one table, tried in order; the first rule that takes the
// image's size and holds for its bytes names its scheme. The order is the
// reference's, for every size at once: where two rules could hold for one
// image, the one it tries first comes first here. Its rules for schemes that
// quavox does not carry (0FA0, FC, WD, CTY, FA2, 4A50, X07, 3E+, ...) are
// left out, so an image that it takes for one of them is taken here for the
// next of quavox's schemes in its order. The ARM-driven schemes are in the
// table, in their place, so that an image that carries one's signature is
// named and refused (ArmSchemeOf) rather than run as what it would be
// without it.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>

#include "cartridge.h"

namespace {

constexpr int32_t KiB = 1024;

// --- Sizes ---------------------------------------------------------------------
// A rule takes a set of sizes, as bits: one bit for each size that has rules
// of its own, one for the other sizes that 3E and 3F take, and one for every
// other size, which only the ARM's ELF files take.

enum SizeBits : uint32_t {
  Size2K = 1u << 0,
  Size4K = 1u << 1,
  Size8K = 1u << 2,
  SizeDpc = 1u << 3,  // 10 KiB to 10 KiB + 256: DPC's 8 KiB and 2 KiB, and what some dumps add
  Size12K = 1u << 4,
  Size16K = 1u << 5,
  Size29K = 1u << 6,
  Size32K = 1u << 7,
  Size64K = 1u << 8,
  Size128K = 1u << 9,
  Size256K = 1u << 10,
  Size512K = 1u << 11,
  // Any other multiple of 2 KiB up to 512 KiB, 3E's and 3F's bank.
  SizeIn2KBanks = 1u << 12,
  SizeUnclaimed = 1u << 13,
  AnySize = (1u << 14) - 1,
};
// Where the reference looks for the CDF family.
constexpr uint32_t CdfSizes = Size32K | Size64K | Size128K | Size256K | Size512K;
// 3E's and 3F's sizes: the reference looks for 3F at every size but 16 KiB,
// where it knows of no 3F cartridge and takes the signature for F6 code.
constexpr uint32_t Sizes3F = Size8K | Size32K | Size64K | Size128K | Size256K | Size512K | SizeIn2KBanks;
constexpr uint32_t Sizes3E = Sizes3F | Size16K;

struct SizeRange {
  int32_t Low, High;
  uint32_t Bit;
};
// The sizes with rules of their own, and the ones the reference gives to a
// scheme quavox does not carry, which no rule takes: the Supercharger's 6 KiB
// (and every multiple of its 8448-byte load, SizeBitOf), FA2's 24 and 28 KiB,
// and 60 KiB (CTY, or else F4 past its 32 KiB).
constexpr SizeRange SizeRanges[] = {
    {2 * KiB, 2 * KiB, Size2K},
    {4 * KiB, 4 * KiB, Size4K},
    {6 * KiB, 6 * KiB, SizeUnclaimed},
    {8 * KiB, 8 * KiB, Size8K},
    {10 * KiB, 10 * KiB + 256, SizeDpc},
    {12 * KiB, 12 * KiB, Size12K},
    {16 * KiB, 16 * KiB, Size16K},
    {24 * KiB, 24 * KiB, SizeUnclaimed},
    {28 * KiB, 28 * KiB, SizeUnclaimed},
    {29 * KiB, 29 * KiB, Size29K},
    {32 * KiB, 32 * KiB, Size32K},
    {60 * KiB, 60 * KiB, SizeUnclaimed},
    {64 * KiB, 64 * KiB, Size64K},
    {128 * KiB, 128 * KiB, Size128K},
    {256 * KiB, 256 * KiB, Size256K},
    {512 * KiB, 512 * KiB, Size512K},
};

uint32_t SizeBitOf(int32_t size) {
  if (size % 8448 == 0) return SizeUnclaimed;
  for (const SizeRange& range : SizeRanges)
    if (size >= range.Low && size <= range.High) return range.Bit;
  return size % (2 * KiB) == 0 && size <= 512 * KiB ? SizeIn2KBanks : SizeUnclaimed;
}

// --- Patterns ------------------------------------------------------------------

// Where in the image a pattern is looked for.
enum class Within : uint8_t { Image, First1K, First2K, Last8 };

// Bytes that the image holds at least Hits times, each after the one before.
struct Pattern {
  uint8_t Bytes[12];
  uint8_t Length;
  uint8_t Hits;
  Within Where;
};

// Code: the bytes of an instruction or two.
constexpr Pattern Code(std::initializer_list<uint8_t> bytes, uint8_t hits = 1, Within where = Within::Image) {
  Pattern pattern{};
  std::copy(bytes.begin(), bytes.end(), pattern.Bytes);
  pattern.Length = uint8_t(bytes.size());
  pattern.Hits = hits;
  pattern.Where = where;
  return pattern;
}

// Text, as the drivers and tags spell it (the literal's own 0 left out).
template <size_t N>
constexpr Pattern Text(const char (&text)[N], uint8_t hits = 1, Within where = Within::Image) {
  Pattern pattern{};
  for (size_t i = 0; i + 1 < N; i++) pattern.Bytes[i] = uint8_t(text[i]);
  pattern.Length = uint8_t(N - 1);
  pattern.Hits = hits;
  pattern.Where = where;
  return pattern;
}

// The signatures, by scheme. A bank switch at a hot spot is an absolute load,
// store, BIT or NOP of it, at one of its mirrors: the ones listed are the ones
// the reference found in the schemes' cartridges.

// E0: a segment selected at $1FE0-$1FF7.
constexpr Pattern E0Accesses[] = {
    Code({0x8D, 0xE0, 0x1F}),  // STA $1FE0
    Code({0x8D, 0xE0, 0x5F}),  // STA $5FE0
    Code({0x8D, 0xE9, 0xFF}),  // STA $FFE9
    Code({0x0C, 0xE0, 0x1F}),  // NOP $1FE0
    Code({0xAD, 0xE0, 0x1F}),  // LDA $1FE0
    Code({0xAD, 0xE9, 0xFF}),  // LDA $FFE9
    Code({0xAD, 0xED, 0xFF}),  // LDA $FFED
    Code({0xAD, 0xF3, 0xBF}),  // LDA $BFF3
};

// E7 at 12 and 16 KiB: a ROM bank at $1FE0-$1FE6, the RAM at $1FE7.
constexpr Pattern E7Accesses[] = {
    Code({0xAD, 0xE2, 0xFF}),  // LDA $FFE2
    Code({0xAD, 0xE5, 0xFF}),  // LDA $FFE5
    Code({0xAD, 0xE5, 0x1F}),  // LDA $1FE5
    Code({0xAD, 0xE7, 0x1F}),  // LDA $1FE7
    Code({0x0C, 0xE7, 0x1F}),  // NOP $1FE7
    Code({0x8D, 0xE7, 0xFF}),  // STA $FFE7
    Code({0x8D, 0xE7, 0x1F}),  // STA $1FE7
};

// E7 at 8 KiB, whose four ROM banks are selected at $1FE4-$1FE6 and $1FE7.
constexpr Pattern E7Accesses8K[] = {
    Code({0xAD, 0xE4, 0xFF}),  // LDA $FFE4
    Code({0xAD, 0xE5, 0xFF}),  // LDA $FFE5
    Code({0xAD, 0xE6, 0xFF}),  // LDA $FFE6
};

// 3E: a RAM bank stored to $3E once at least, and ROM banks stored to $3F,
// twice at least for the two banks.
constexpr Pattern Stores3E[] = {
    Code({0x85, 0x3E}),     // STA $3E
    Code({0x85, 0x3F}, 2),  // STA $3F
};
constexpr Pattern Stores3F[] = {
    Code({0x85, 0x3F}, 2),  // STA $3F
};

// UA: bank 1 at $0240 (and the Brazilian form's $02C0).
constexpr Pattern UaAccesses[] = {
    Code({0x8D, 0x40, 0x02}),  // STA $0240
    Code({0xAD, 0x40, 0x02}),  // LDA $0240
    Code({0xBD, 0x1F, 0x02}),  // LDA $021F,X
    Code({0x2C, 0xC0, 0x02}),  // BIT $02C0
    Code({0x8D, 0xC0, 0x02}),  // STA $02C0
    Code({0xAD, 0xC0, 0x02}),  // LDA $02C0
};

// FE switches on the stack's traffic, so its code shows no hot spot: these
// are the JSRs of the cartridges that use it.
constexpr Pattern FeCalls[] = {
    Code({0x20, 0x00, 0xD0, 0xC6, 0xC5}),  // JSR $D000; DEC $C5
    Code({0x20, 0xC3, 0xF8, 0xA5, 0x82}),  // JSR $F8C3; LDA $82
    Code({0xD0, 0xFB, 0x20, 0x73, 0xFE}),  // BNE *-3; JSR $FE73
    Code({0xD0, 0xFB, 0x20, 0x68, 0xFE}),  // BNE *-3; JSR $FE68
    Code({0x20, 0x00, 0xF0, 0x84, 0xD6}),  // JSR $F000; STY $D6
};
// An F8 cartridge's stores to its bank-1 hot spot: such code is F8's, even
// where one of FE's calls appears in it.
constexpr Pattern F8Stores[] = {
    Code({0x8D, 0xF9, 0x1F}, 2),  // STA $1FF9
    Code({0x8D, 0xF9, 0xFF}, 2),  // STA $FFF9
};

// 0840: its hot spots $0800 and $0840, twice at least.
constexpr Pattern Accesses0840[] = {
    Code({0xAD, 0x00, 0x08}, 2),        // LDA $0800
    Code({0xAD, 0x40, 0x08}, 2),        // LDA $0840
    Code({0x2C, 0x00, 0x08}, 2),        // BIT $0800
    Code({0x0C, 0x00, 0x08, 0x4C}, 2),  // NOP $0800; JMP
    Code({0x0C, 0xFF, 0x0F, 0x4C}, 2),  // NOP $0FFF; JMP
};

// EF's and EFSC's tags, from $FFF8.
constexpr Pattern EfTag[] = {Text("EFEF", 1, Within::Last8)};
constexpr Pattern EfscTag[] = {Text("EFSC", 1, Within::Last8)};

// The ARM drivers' names. The CDF family's driver, in the image's first
// 2 KiB, spells its name three times over, or (CDFJ+) "PLUSCDFJ" and
// version 1 as two words.
constexpr Pattern CdfjPlusDriver[] = {Text("PLUSCDFJ\x01\0\0\0", 1, Within::First2K)};
constexpr Pattern CdfjDriver[] = {Text("CDFJCDFJCDFJ", 1, Within::First2K)};
constexpr Pattern CdfDriver[] = {Text("CDF", 3), Text("PLUSCDFJ")};
constexpr Pattern DpcPlusDriver[] = {Text("DPC+", 2)};
constexpr Pattern BusDriver[] = {Text("BUS", 2)};
// The ARM loader of a 29 KiB Harmony image of FA2, in its first 1 KiB: such an
// image is FA2's (which quavox does not carry), not DPC+'s.
constexpr Pattern ArmLoader[] = {
    Code({0xA0, 0xC1, 0x1F, 0xE0}, 1, Within::First1K),
    Code({0x00, 0x80, 0x02, 0xE0}, 1, Within::First1K),
};

// --- Rules ---------------------------------------------------------------------

enum class Test : uint8_t {
  Size,          // the size alone
  AnyPattern,    // one of the patterns is found
  EveryPattern,  // all of them are
  // Every 4 KiB bank's bytes $80-$FF repeat its first 128: a dump reads the
  // Superchip's RAM through its read port, the same 128 bytes as the write
  // port below it.
  Superchip,
  HalvesAlike,  // the image is one half twice: the smaller scheme's image mirrored
  ElfHeader,    // a relocatable ELF file for the ARM, little-endian
};

struct Rule {
  uint32_t Sizes;
  Test Check;
  std::span<const Pattern> Patterns;
  // None of these may be found.
  std::span<const Pattern> Unless;
  BankScheme Scheme;
  // The ARM-driven scheme the rule names instead, or null.
  const char* Arm;
};

constexpr Rule Runs(BankScheme scheme, uint32_t sizes, Test check, std::span<const Pattern> patterns = {},
                    std::span<const Pattern> unless = {}) {
  return {sizes, check, patterns, unless, scheme, nullptr};
}
constexpr Rule Arm(const char* name, uint32_t sizes, Test check, std::span<const Pattern> patterns = {},
                   std::span<const Pattern> unless = {}) {
  return {sizes, check, patterns, unless, BankScheme::K4, name};
}

using enum BankScheme;
constexpr Rule Rules[] = {
    Arm("ELF", AnySize, Test::ElfHeader),
    Arm("CDFJ+", CdfSizes, Test::AnyPattern, CdfjPlusDriver),
    Arm("CDFJ", CdfSizes, Test::AnyPattern, CdfjDriver),
    Arm("CDF", CdfSizes, Test::AnyPattern, CdfDriver),
    Arm("DPC+", Size32K, Test::AnyPattern, DpcPlusDriver),
    // The reference takes every other 29 KiB image for DPC+'s older form.
    Arm("DPC+", Size29K, Test::Size, {}, ArmLoader),
    Runs(F8SC, Size8K, Test::Superchip),
    Runs(F6SC, Size16K, Test::Superchip),
    Runs(F4SC, Size32K, Test::Superchip),
    Runs(K4, Size8K, Test::HalvesAlike),
    Runs(K2, Size4K, Test::HalvesAlike),
    Runs(E0, Size8K, Test::AnyPattern, E0Accesses),
    Runs(E7, Size12K | Size16K, Test::AnyPattern, E7Accesses),
    Runs(B3E, Sizes3E, Test::EveryPattern, Stores3E),
    Runs(B3F, Sizes3F, Test::AnyPattern, Stores3F),
    Runs(UA, Size8K, Test::AnyPattern, UaAccesses),
    Runs(FE, Size8K, Test::AnyPattern, FeCalls, F8Stores),
    Runs(B0840, Size8K, Test::AnyPattern, Accesses0840),
    Runs(E7, Size8K, Test::AnyPattern, E7Accesses8K),
    Arm("BUS", Size32K, Test::AnyPattern, BusDriver),
    Runs(EF, Size64K, Test::AnyPattern, EfTag),
    Runs(EFSC, Size64K, Test::AnyPattern, EfscTag),
    Runs(EFSC, Size64K, Test::Superchip),
    // What each size is when nothing above holds. At 64 KiB the reference
    // takes F0, which quavox does not carry, where EF's tags and its
    // accesses to $1FE0 are missing; EF is the 64 KiB scheme here.
    Runs(K2, Size2K, Test::Size),
    Runs(K4, Size4K, Test::Size),
    Runs(F8, Size8K, Test::Size),
    Runs(DPC, SizeDpc, Test::Size),
    Runs(FA, Size12K, Test::Size),
    Runs(F6, Size16K, Test::Size),
    Runs(F4, Size32K, Test::Size),
    Runs(EF, Size64K, Test::Size),
};

// --- The procedure -------------------------------------------------------------

bool Found(const Pattern& pattern, const uint8_t* image, int32_t size) {
  const uint8_t* from = image;
  const uint8_t* to = image + size;
  switch (pattern.Where) {
    case Within::Image: break;
    case Within::First1K: to = image + std::min(size, KiB); break;
    case Within::First2K: to = image + std::min(size, 2 * KiB); break;
    case Within::Last8: from = image + std::max(size - 8, 0); break;
  }
  const uint8_t* const bytes = pattern.Bytes;
  for (int hits = 0;;) {
    from = std::search(from, to, bytes, bytes + pattern.Length);
    if (from == to) return false;
    if (++hits == pattern.Hits) return true;
    from += pattern.Length;
  }
}

bool Superchip(const uint8_t* image, int32_t size) {
  for (int32_t bank = 0; bank + 4 * KiB <= size; bank += 4 * KiB)
    if (std::memcmp(image + bank, image + bank + 128, 128) != 0) return false;
  return true;
}

// The header's class, byte order, type and machine (ELFDATA2LSB, ET_REL,
// EM_ARM), after its magic number; 52 bytes is the smallest header.
bool ElfHeader(const uint8_t* image, int32_t size) {
  return size >= 52 && std::memcmp(image, "\x7F" "ELF", 4) == 0 && image[5] == 1 && image[0x10] == 1 &&
         image[0x12] == 40;
}

bool Holds(const Rule& rule, const uint8_t* image, int32_t size) {
  const auto found = [&](const Pattern& pattern) { return Found(pattern, image, size); };
  if (std::any_of(rule.Unless.begin(), rule.Unless.end(), found)) return false;
  switch (rule.Check) {
    case Test::Size: return true;
    case Test::AnyPattern: return std::any_of(rule.Patterns.begin(), rule.Patterns.end(), found);
    case Test::EveryPattern: return std::all_of(rule.Patterns.begin(), rule.Patterns.end(), found);
    case Test::Superchip: return Superchip(image, size);
    case Test::HalvesAlike: return std::memcmp(image, image + size / 2, size_t(size / 2)) == 0;
    case Test::ElfHeader: return ElfHeader(image, size);
  }
  return false;
}

// The first rule that holds for the image, among the ARM's rules as well or
// without them.
const Rule* FirstRule(const uint8_t* image, int32_t size, bool withArm) {
  const uint32_t sizeBit = SizeBitOf(size);
  for (const Rule& rule : Rules)
    if ((rule.Sizes & sizeBit) && (withArm || !rule.Arm) && Holds(rule, image, size)) return &rule;
  return nullptr;
}

}  // namespace

bool DetectScheme(const uint8_t* image, int32_t size, BankScheme& scheme) {
  const Rule* rule = FirstRule(image, size, false);
  if (rule) scheme = rule->Scheme;
  return rule;
}

const char* ArmSchemeOf(const uint8_t* image, int32_t size) {
  const Rule* rule = FirstRule(image, size, true);
  return rule ? rule->Arm : nullptr;
}
