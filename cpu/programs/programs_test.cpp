// Runs the self-checking 6502 programs of this folder on quavox-cpu.
//
// A program's verdict is where it stops: every program ends at its trap
// Success when all its checks pass, and a failed check ends at its own trap
// Fail_NAME (check.inc), so the final PC, looked up in the program's symbol
// table, names the check; the message then quotes the program's source
// lines of that check. The timing programs are judged by the cycles instead:
// each of their instructions carries its cost in a "; N cycles" comment, and
// the runner's trace must agree with every one of them.
//
// Every program runs in the mode it is written for: the design's, or the
// NMOS chip's (quavox-cpu --nmos). The programs whose checks hold in both
// modes run in both.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The longest program runs some ten thousand instructions; a program that
// goes astray is stopped here rather than running on forever.
constexpr long MaxInstructions = 1000000;

const char* const BoomMessage = "Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;)";

std::string RomFile(const std::string& program, const std::string& extension) {
  return std::string(QUAVOX_ROM_DIR) + "/program_" + program + extension;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

struct CpuRun {
  int exit_code = -1;
  std::vector<std::string> lines;  // standard output and error, in order
};

// The runner is this build's, unless QUAVOX_CPU_COMMAND names another way to
// start one (the Windows build under Wine: "wine path/quavox-cpu.exe"), so
// that the same programs judge both. Lines may end in CR LF there.
CpuRun RunCpu(const std::string& arguments) {
  const char* other = std::getenv("QUAVOX_CPU_COMMAND");
  std::string command = (other ? std::string(other) : std::string("'") + QUAVOX_CPU_BIN + "'") + " " +
                        arguments + " </dev/null 2>&1";
  CpuRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run.lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) run.lines.push_back(line);
  int status = pclose(pipe);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// The runner's closing line:
// PC=XXXX A=XX X=XX Y=XX P=XX S=XX cycles=N instructions=N
struct FinalState {
  bool found = false;
  unsigned pc = 0, a = 0, x = 0, y = 0, p = 0, s = 0;
  long cycles = 0, instructions = 0;
};

FinalState ParseFinalState(const CpuRun& run) {
  FinalState state;
  if (run.lines.empty()) return state;
  state.found = std::sscanf(run.lines.back().c_str(),
                            "PC=%4X A=%2X X=%2X Y=%2X P=%2X S=%2X cycles=%ld instructions=%ld",
                            &state.pc, &state.a, &state.x, &state.y, &state.p, &state.s,
                            &state.cycles, &state.instructions) == 8;
  return state;
}

// A --trace line: PC=XXXX A=XX X=XX Y=XX P=XX S=XX CYC=N
struct TraceLine {
  unsigned pc = 0;
  unsigned p = 0;
  long cycles = 0;
};

std::vector<TraceLine> ParseTrace(const CpuRun& run) {
  std::vector<TraceLine> trace;
  for (const std::string& line : run.lines) {
    unsigned pc, a, x, y, p, s;
    long cycles;
    if (std::sscanf(line.c_str(), "PC=%4X A=%2X X=%2X Y=%2X P=%2X S=%2X CYC=%ld", &pc, &a, &x,
                    &y, &p, &s, &cycles) == 7)
      trace.push_back({pc, p, cycles});
  }
  return trace;
}

// dasm's symbol file: one "NAME value flags" line per symbol, value in hex.
struct Symbols {
  std::map<std::string, unsigned> value;
  std::multimap<unsigned, std::string> names;
};

Symbols ReadSymbols(const std::string& program) {
  Symbols symbols;
  for (const std::string& line : ReadLines(RomFile(program, ".sym"))) {
    std::istringstream fields(line);
    std::string name, value;
    if (!(fields >> name >> value) || name.starts_with("---")) continue;
    if (value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
    unsigned number = std::stoul(value, nullptr, 16);
    symbols.value[name] = number;
    symbols.names.emplace(number, name);
  }
  return symbols;
}

// The source lines of a check: the line that names it and the lines
// before it back to the previous check, which set up and run the
// instruction under test. The checks every program shares are in check.inc.
std::string QuoteCheck(const std::string& program, const std::string& check) {
  // Either the trap's own label or a check macro naming it last.
  std::regex word("^Fail_" + check + "([^A-Za-z0-9_]|$)|^\\s+CHECK\\w*\\s.*[ ,]" + check +
                  "\\s*(;.*)?$");
  for (const std::string& file : {program + ".asm", std::string("check.inc")}) {
    std::vector<std::string> lines =
        ReadLines(std::string(QUAVOX_SOURCE_DIR) + "/cpu/programs/" + file);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!std::regex_search(lines[i], word)) continue;
      size_t first = i;
      while (first > 0 && i - first < 12 && lines[first - 1].find("CHECK") == std::string::npos &&
             lines[first - 1].find_first_not_of(" \t") != std::string::npos)
        --first;
      std::string quote;
      for (size_t k = first; k <= i; ++k)
        quote += "  " + file + ":" + std::to_string(k + 1) + ": " + lines[k] + "\n";
      return quote;
    }
  }
  return "";
}

// Why a run did not end at Success, in words.
std::string DescribeStop(const std::string& program, const CpuRun& run, const FinalState& state,
                         const Symbols& symbols) {
  std::string last = run.lines.empty() ? "(no output)" : run.lines.back();
  // The core's message, then the line that names the opcode.
  if (run.exit_code == 1 && run.lines.size() >= 2 && run.lines[run.lines.size() - 2] == BoomMessage)
    return program + " ran into an unimplemented opcode, not a trap: " + last;
  if (!state.found)
    return program + ": quavox-cpu exited with " + std::to_string(run.exit_code) +
           " and no closing line; last line: " + last;
  if (state.instructions >= MaxInstructions)
    return program + " reached no trap within " + std::to_string(MaxInstructions) +
           " instructions; " + last;
  auto [begin, end] = symbols.names.equal_range(state.pc);
  for (auto it = begin; it != end; ++it) {
    if (!it->second.starts_with("Fail_")) continue;
    std::string check = it->second.substr(5);
    return program + " failed check " + check + " (the values under test are in A, X and Y; " +
           "a flag mismatch leaves P in A)\n  " + last + "\n" + QuoteCheck(program, check);
  }
  return program + " stopped at $" + Hex4(state.pc) + ", which is no trap of its own\n  " + last;
}

struct Program {
  const char* name;
  const char* bus;
  bool nmos = false;
};

// A design program run in the chip's mode is named for the mode as well.
std::string TestName(const Program& program) {
  const std::string name = program.name;
  return name + (program.nmos && !name.ends_with("nmos") && !name.starts_with("nmos") ? "_on_nmos" : "");
}

void PrintTo(const Program& program, std::ostream* out) { *out << TestName(program); }

std::string ModeArgument(const Program& program) { return program.nmos ? " --nmos" : ""; }

// A flat-bus image is the whole address space, loaded at 0; a console image
// is a cartridge of at most 4 KiB, a real console's one of 4 KiB here.
bool ImageFits(const Program& program, size_t size) {
  const std::string bus = program.bus;
  if (bus == "console") return size >= 1 && size <= 0x1000;
  if (bus == "tia") return size == 0x1000;
  return size == 0x10000;
}

std::string RunArguments(const Program& program) {
  return "'" + RomFile(program.name, ".bin") + "' --bus " + program.bus + " --max " +
         std::to_string(MaxInstructions) + ModeArgument(program);
}

class SelfCheckingProgram : public testing::TestWithParam<Program> {};

TEST_P(SelfCheckingProgram, EndsAtSuccess) {
  const Program& program = GetParam();
  Symbols symbols = ReadSymbols(program.name);
  ASSERT_TRUE(symbols.value.contains("Success")) << "no symbols for " << program.name;
  ASSERT_TRUE(ImageFits(program, ReadBytes(RomFile(program.name, ".bin")).size()));
  CpuRun run = RunCpu(RunArguments(program));
  FinalState state = ParseFinalState(run);
  bool passed = run.exit_code == 0 && state.found && state.pc == symbols.value["Success"];
  EXPECT_TRUE(passed) << DescribeStop(program.name, run, state, symbols);
  // The programs store only where the bus keeps the byte, so nothing but
  // the closing line is printed: no refused write on the console bus.
  std::string output;
  for (const std::string& line : run.lines) output += line + "\n";
  EXPECT_EQ(run.lines.size(), 1u) << output;
}

const Program SelfCheckingPrograms[] = {
    {"loads", "flat"},   {"logic", "flat"},   {"shifts", "flat"},
    {"compare", "flat"}, {"arithmetic", "flat"}, {"decimal", "flat"},
    {"control", "flat"}, {"console", "console"},
};

// The programs of the chip's mode: its own rules, and the design's programs
// that test nothing the two modes do differently.
const Program NmosPrograms[] = {
    {"nmos_rules", "flat", true}, {"logic", "flat", true},      {"shifts", "flat", true},
    {"compare", "flat", true},    {"arithmetic", "flat", true}, {"real_console", "tia", true},
    {"undocumented", "flat", true},
};

std::string ProgramTestName(const testing::TestParamInfo<Program>& info) { return TestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Programs, SelfCheckingProgram, testing::ValuesIn(SelfCheckingPrograms),
                         ProgramTestName);
INSTANTIATE_TEST_SUITE_P(NmosPrograms, SelfCheckingProgram, testing::ValuesIn(NmosPrograms),
                         ProgramTestName);

// The cost comments of the timing program's listing, by address.
struct CostNote {
  long cycles;
  std::string line;
};

std::map<unsigned, CostNote> ReadCostNotes(const std::string& program) {
  std::map<unsigned, CostNote> notes;
  std::regex note(R"(^\s*\d+\s+([0-9a-fA-F]{4})\s.*;\s*(\d+) cycles?\b)");
  for (const std::string& line : ReadLines(RomFile(program, ".lst"))) {
    std::smatch match;
    if (std::regex_search(line, match, note))
      notes[std::stoul(match[1].str(), nullptr, 16)] = {std::stol(match[2].str()), line};
  }
  return notes;
}

// The opcodes without an implementation, as the unimplemented program
// lists them between Opcodes and OpcodesEnd.
std::vector<uint8_t> UnimplementedOpcodes(const Symbols& symbols) {
  std::vector<uint8_t> image = ReadBytes(RomFile("unimplemented", ".bin"));
  unsigned first = symbols.value.at("Opcodes"), end = symbols.value.at("OpcodesEnd");
  if (end > image.size() || first > end) return {};
  return std::vector<uint8_t>(image.begin() + first, image.begin() + end);
}

// The documented opcodes, each " $XX", that are not in ran.
std::string DocumentedOpcodesMissing(const std::set<uint8_t>& ran) {
  std::vector<uint8_t> unimplemented = UnimplementedOpcodes(ReadSymbols("unimplemented"));
  std::set<uint8_t> bad(unimplemented.begin(), unimplemented.end());
  std::string missing;
  for (int opcode = 0; opcode < 256; ++opcode)
    if (!bad.contains(opcode) && !ran.contains(opcode)) missing += " $" + Hex4(opcode).substr(2);
  return missing;
}

class TimingProgram : public testing::TestWithParam<Program> {};

TEST_P(TimingProgram, EveryInstructionCostsWhatItsCommentSays) {
  const Program& program = GetParam();
  const std::string name = program.name;
  std::map<unsigned, CostNote> notes = ReadCostNotes(name);
  ASSERT_GT(notes.size(), 150u);
  std::vector<uint8_t> image = ReadBytes(RomFile(name, ".bin"));
  ASSERT_EQ(image.size(), 0x10000u);
  Symbols symbols = ReadSymbols(name);
  CpuRun run = RunCpu("'" + RomFile(name, ".bin") + "' --trace --max 10000" + ModeArgument(program));
  FinalState state = ParseFinalState(run);
  std::vector<TraceLine> trace = ParseTrace(run);
  ASSERT_TRUE(state.found) << DescribeStop(name, run, state, symbols);
  ASSERT_EQ(state.pc, symbols.value["Success"]) << DescribeStop(name, run, state, symbols);
  ASSERT_EQ(trace.size(), static_cast<size_t>(state.instructions));

  long noted_total = 0;
  std::set<unsigned> ran;
  for (size_t i = 0; i < trace.size(); ++i) {
    long cost = (i + 1 < trace.size() ? trace[i + 1].cycles : state.cycles) - trace[i].cycles;
    auto note = notes.find(trace[i].pc);
    if (note == notes.end()) {
      ADD_FAILURE() << "the instruction at $" << Hex4(trace[i].pc) << " has no cost comment";
      continue;
    }
    EXPECT_EQ(cost, note->second.cycles) << note->second.line;
    noted_total += note->second.cycles;
    ran.insert(trace[i].pc);
  }
  for (const auto& [address, note] : notes)
    EXPECT_TRUE(ran.contains(address)) << "never ran: " << note.line;
  EXPECT_EQ(state.cycles, noted_total);
  // A straight line through the whole instruction set: each opcode's cost
  // is checked in this mode.
  std::set<uint8_t> opcodes;
  for (unsigned address : ran) opcodes.insert(image[address]);
  EXPECT_EQ(DocumentedOpcodesMissing(opcodes), "") << "documented opcodes that " << name << " does not run";
  // The chip's P shows bits 4 and 5 set in every line, from the reset's
  // $22 on; the design's shows bit 4 as held.
  if (program.nmos) {
    for (const TraceLine& line : trace)
      EXPECT_EQ(line.p & 0x30, 0x30u) << "P=" << Hex4(line.p).substr(2) << " at $" << Hex4(line.pc);
    EXPECT_EQ(state.p & 0x30, 0x30u) << run.lines.back();
  } else {
    EXPECT_EQ(trace.front().p, 0x22u);
  }
}

const Program TimingPrograms[] = {{"timing", "flat"}, {"timing_nmos", "flat", true}};

INSTANTIATE_TEST_SUITE_P(Programs, TimingProgram, testing::ValuesIn(TimingPrograms), ProgramTestName);

TEST(UnimplementedOpcodes, EachEndsTheRunWithTheMessage) {
  Symbols symbols = ReadSymbols("unimplemented");
  std::vector<uint8_t> opcodes = UnimplementedOpcodes(symbols);
  ASSERT_EQ(opcodes.size(), 105u);
  ASSERT_EQ(std::set<uint8_t>(opcodes.begin(), opcodes.end()).size(), 105u);
  unsigned first = symbols.value["Opcodes"];
  // The chip's mode ends the run only at the opcodes that halt it, listed first.
  const unsigned halts = symbols.value["HaltsEnd"] - symbols.value["Halts"];
  ASSERT_EQ(symbols.value["Halts"], first);
  ASSERT_EQ(halts, 12u);
  for (const char* mode : {"", " --nmos"}) {
    const unsigned ending = *mode ? halts : unsigned(opcodes.size());
    for (unsigned i = 0; i < ending; ++i) {
      const std::string at = Hex4(first + i);
      CpuRun run = RunCpu("'" + RomFile("unimplemented", ".bin") + "' --pc 0x" + at + mode);
      std::string output;
      for (const std::string& line : run.lines) output += line + "\n";
      const std::string shown = "opcode $" + Hex4(opcodes[i]).substr(2) + mode;
      EXPECT_EQ(run.exit_code, 1) << shown << ":\n" << output;
      // No closing line: nothing ran past the opcode, which is named with
      // the address it was fetched from.
      EXPECT_EQ(output, std::string(BoomMessage) + "\nquavox: opcode $" + Hex4(opcodes[i]).substr(2) + " at $" + at +
                            " has no implementation\n")
          << shown;
    }
  }
}

// The chip runs the other 93: one instruction, and the run goes on to its
// closing line.
TEST(UnimplementedOpcodes, TheChipRunsAllButTheHalts) {
  Symbols symbols = ReadSymbols("unimplemented");
  std::vector<uint8_t> opcodes = UnimplementedOpcodes(symbols);
  ASSERT_EQ(opcodes.size(), 105u);
  const unsigned first = symbols.value["Opcodes"];
  const unsigned halts = symbols.value["HaltsEnd"] - symbols.value["Halts"];
  for (unsigned i = halts; i < opcodes.size(); ++i) {
    CpuRun run = RunCpu("'" + RomFile("unimplemented", ".bin") + "' --pc 0x" + Hex4(first + i) + " --max 1 --nmos");
    FinalState state = ParseFinalState(run);
    const std::string shown = "opcode $" + Hex4(opcodes[i]).substr(2);
    EXPECT_EQ(run.exit_code, 0) << shown;
    EXPECT_TRUE(state.found && state.instructions == 1 && run.lines.size() == 1)
        << shown << ": " << (run.lines.empty() ? "(no output)" : run.lines.front());
  }
}

// Together the programs run every documented opcode: each of the 256
// values is either in the unimplemented list or runs in some program.
TEST(SelfCheckingPrograms, RunEveryDocumentedOpcode) {
  std::set<uint8_t> ran;
  for (const Program& program : SelfCheckingPrograms) {
    std::vector<uint8_t> image = ReadBytes(RomFile(program.name, ".bin"));
    ASSERT_TRUE(ImageFits(program, image.size())) << program.name;
    // The flat bus loads the image at 0; the console puts it flush with $FFFF.
    size_t base = std::string(program.bus) == "console" ? 0x10000 - image.size() : 0;
    CpuRun run = RunCpu(RunArguments(program) + " --trace");
    for (const TraceLine& line : ParseTrace(run))
      if (line.pc >= base && line.pc - base < image.size()) ran.insert(image[line.pc - base]);
  }
  EXPECT_EQ(DocumentedOpcodesMissing(ran), "") << "documented opcodes that no program runs";
  for (uint8_t opcode : UnimplementedOpcodes(ReadSymbols("unimplemented")))
    EXPECT_FALSE(ran.contains(opcode)) << Hex4(opcode);
}

}  // namespace
