// The logs as a user meets them: "-log" on a program whose writes are known
// from its source (log_writes.asm), on both machines, offline and live;
// "-notes" on a tune in several modes beside a DAC and a sample stream
// (notes_tune.asm); the sound left as it was; the refusals and a failed
// write. A child process per run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "player_test.h"
#include "wav_file.h"

namespace {

using testing_process::ReadFile;
using testing_process::Result;

const std::string Roms = QUAVOX_ROM_DIR;
const std::string LogWrites = Roms + "/log_writes.bin";
const std::string NotesTune = Roms + "/notes_tune.bin";
const std::string SamplePlayer = Roms + "/sample_player.bin";
constexpr double NtscClock = 1194720;
constexpr int64_t NtscFrame = 76 * 262;

class LogRunTest : public PlayerTest {
 protected:
  LogRunTest() : PlayerTest("log") {}
};

std::vector<std::vector<std::string>> CsvRows(const std::string& text, std::string& header) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, header);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

struct Write {
  int64_t cycle;
  int64_t frame, line;
  std::string name;
  int value;
};

// The writes log_writes.asm makes, in order, up to `until` cycles: its first
// ones (`first`, which differ between the machines at the read-modify-write),
// then its loop of 1028 cycles from cycle 81, which starts a frame 5 cycles
// in (frame 1 at the first start: the first whole TV frame has not ended),
// writes AUDF1 with the frame's number 16 cycles in and AUDV0 with 0 at 1025,
// 13 lines after the start.
std::vector<Write> KnownWrites(std::vector<Write> first, int64_t until) {
  for (int64_t frame = 1;; frame++) {
    const int64_t loop = 81 + 1028 * (frame - 1);
    if (loop + 16 > until) break;
    first.push_back({loop + 16, frame, 0, "AUDF1", int(frame & 0xFF)});
    first.push_back({loop + 1025, frame, 13, "AUDV0", 0});
  }
  return first;
}

void ExpectLogIs(const std::string& text, const std::vector<Write>& known, const std::string& what) {
  std::string header;
  const auto rows = CsvRows(text, header);
  EXPECT_EQ(header, "cycle,seconds,frame,line,register,value") << what;
  // Every known write up to the end of the recording is there, in order,
  // and nothing else: the writes past it (of the last instruction, or of a
  // live run's last refill) are the known ones that follow.
  size_t before = 0;
  while (before < known.size() && known[before].cycle < int64_t(NtscClock) - 1028) before++;
  ASSERT_GE(rows.size(), before) << what;
  ASSERT_LE(rows.size(), known.size()) << what;
  for (size_t i = 0; i < rows.size(); i++) {
    const auto& row = rows[i];
    const Write& write = known[i];
    ASSERT_EQ(row.size(), 6u) << what << " row " << i;
    EXPECT_EQ(row[0], std::to_string(write.cycle)) << what << " row " << i;
    // Six decimals, the cycle in the run's clock.
    EXPECT_EQ(row[1].size() - row[1].find('.'), 7u) << what << " row " << i;
    EXPECT_NEAR(std::atof(row[1].c_str()), write.cycle / NtscClock, 0.5e-6) << what << " row " << i;
    EXPECT_EQ(row[2], std::to_string(write.frame)) << what << " row " << i;
    EXPECT_EQ(row[3], std::to_string(write.line)) << what << " row " << i;
    EXPECT_EQ(row[4], write.name) << what << " row " << i;
    EXPECT_EQ(row[5], std::to_string(write.value)) << what << " row " << i;
    if (::testing::Test::HasFailure()) return;
  }
}

// The first writes, before any VSYNC: the bytes as written (bits the
// registers drop kept), the mirror's write under its register's name, and
// the read-modify-write as each machine's bus sees it.
const std::vector<Write> MinimalFirst = {
    {5, 0, 0, "AUDC0", 4}, {10, 0, 0, "AUDF0", 255}, {15, 0, 0, "AUDV0", 143}, {20, 0, 0, "AUDV1", 5},
    {25, 0, 0, "AUDV1", 6}, {30, 0, 0, "AUDC1", 12}, {81, 0, 1, "AUDF1", 31},
};
std::vector<Write> TiaFirst() {
  std::vector<Write> first = MinimalFirst;
  first[4].value = 26;
  first.insert(first.begin() + 5, Write{25, 0, 0, "AUDV1", 27});
  return first;
}

TEST_F(LogRunTest, WritesAreLoggedAsTheProgramMakesThem) {
  struct Case {
    std::vector<std::string> options;
    std::vector<Write> first;
    std::string what;
  };
  const Case cases[] = {
      {{"-fast"}, MinimalFirst, "minimal machine, offline"},
      {{"-fast", "-tia"}, TiaFirst(), "real console, offline"},
      {{"-dev", "null", "-tia"}, TiaFirst(), "real console, live"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", LogWrites, "-o", "a.wav", "-wav", "-time", "1", "-log", "writes.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Quavox(args);
    ASSERT_EQ(r.exitCode, 0) << c.what << r.output << r.errors;
    ExpectLogIs(ReadFile(Path("writes.csv")), KnownWrites(c.first, 3 * int64_t(NtscClock)), c.what);
  }
}

// A program that never writes VSYNC counts whole frames and lines of the
// TV system: the sample player writes both volumes at 20 and 23 cycles into
// every line (the first line's counts from its start), 262 lines a frame.
TEST_F(LogRunTest, FramesWithoutVsyncAreTheTvSystems) {
  Result r = Quavox({"-r", SamplePlayer, "-o", "a.raw", "-time", "1", "-fast", "-log", "writes.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string header;
  const auto rows = CsvRows(ReadFile(Path("writes.csv")), header);
  ASSERT_GT(rows.size(), 2u * 262 * 60 - 4);
  for (size_t i = 0; i < rows.size(); i++) {
    const int64_t cycle = std::atoll(rows[i][0].c_str());
    EXPECT_EQ(rows[i][4], i % 2 ? "AUDV1" : "AUDV0") << i;
    EXPECT_EQ(std::atoll(rows[i][2].c_str()), cycle / NtscFrame) << i;
    EXPECT_EQ(std::atoll(rows[i][3].c_str()), cycle / 76 % 262) << i;
    if (HasFailure()) break;
  }
  EXPECT_EQ(rows[2 * 262][2], "1");
  EXPECT_EQ(rows[2 * 262][3], "0");
}

// The logs leave the sound as it was, byte for byte, on both machines.
TEST_F(LogRunTest, TheRecordingIsTheSameWithTheLogs) {
  for (const bool tia : {false, true}) {
    std::vector<std::string> plain = {"-r", NotesTune, "-o", "plain.raw", "-time", "2", "-fast"};
    if (tia) plain.push_back("-tia");
    std::vector<std::string> logged = plain;
    logged[3] = "logged.raw";
    logged.insert(logged.end(), {"-log", "writes.csv"});
    if (tia) logged.insert(logged.end(), {"-notes", "notes.csv"});
    ASSERT_EQ(Quavox(plain).exitCode, 0);
    ASSERT_EQ(Quavox(logged).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("plain.raw")), ReadFile(Path("logged.raw"))) << tia;
  }
}

// The tune's notes (notes_tune.asm), in the order they start: each at the
// frame its table says, within the few lines the driver takes to reach its
// writes, and exactly at the write that starts it (its time in the writes'
// log of the same run); each lasting its frames within the few cycles
// between the write that starts it and the one that ends it. The DAC, the
// note that ends in the line it would start in and the sample stream give
// none.
TEST_F(LogRunTest, NotesOfATuneInSeveralModes) {
  Result r = Quavox({"-r", NotesTune, "-tia", "-o", "a.raw", "-time", "2", "-fast", "-log", "writes.csv", "-notes",
                     "notes.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  struct Note {
    int channel, frame, frames, audc, audf, audv;
    std::string hz, name, cents;
    std::string startRegister;
    int startValue;
  };
  const Note tune[] = {
      {0, 0, 10, 4, 17, 8, "873.33", "A5", "-13", "AUDV0", 8},
      {1, 5, 20, 12, 29, 7, "174.67", "F3", "1", "AUDV1", 7},
      {0, 10, 10, 12, 19, 10, "262.00", "C4", "2", "AUDC0", 12},
      {0, 20, 10, 12, 14, 10, "349.33", "F4", "1", "AUDF0", 14},
      {0, 35, 10, 1, 3, 6, "524.00", "C5", "2", "AUDV0", 6},
      {0, 45, 10, 6, 9, 12, "101.42", "G#2", "-41", "AUDC0", 6},
  };
  std::string header, logHeader;
  const auto notes = CsvRows(ReadFile(Path("notes.csv")), header);
  const auto writes = CsvRows(ReadFile(Path("writes.csv")), logHeader);
  EXPECT_EQ(header, "seconds,channel,duration,audc,audf,audv,hz,note,cents");
  ASSERT_EQ(notes.size(), std::size(tune));
  const double frame = NtscFrame / NtscClock, line = 76 / NtscClock;
  for (size_t i = 0; i < notes.size(); i++) {
    const auto& row = notes[i];
    const Note& note = tune[i];
    ASSERT_EQ(row.size(), 9u) << i;
    const double start = std::atof(row[0].c_str()), duration = std::atof(row[2].c_str());
    EXPECT_GE(start, note.frame * frame + 4 * line) << i;
    EXPECT_LT(start, note.frame * frame + 5 * line) << i;
    EXPECT_NEAR(duration, note.frames * frame, 20 / NtscClock) << i;
    EXPECT_EQ(row[1], std::to_string(note.channel)) << i;
    EXPECT_EQ(row[3], std::to_string(note.audc)) << i;
    EXPECT_EQ(row[4], std::to_string(note.audf)) << i;
    EXPECT_EQ(row[5], std::to_string(note.audv)) << i;
    EXPECT_EQ(row[6], note.hz) << i;
    EXPECT_EQ(row[7], note.name) << i;
    EXPECT_EQ(row[8], note.cents) << i;
    size_t at = 0;
    while (at < writes.size() && writes[at][1] != row[0]) at++;
    ASSERT_LT(at, writes.size()) << i;
    EXPECT_EQ(writes[at][4], note.startRegister) << i;
    EXPECT_EQ(writes[at][5], std::to_string(note.startValue)) << i;
  }
}

// Where the logs do not apply, or cannot be written, the run is refused
// before anything is recorded: the message says why, and the files named
// are left as they were.
TEST_F(LogRunTest, Refusals) {
  {
    std::ofstream rom(Path("copy.bin"), std::ios::binary);
    rom << ReadFile(LogWrites);
  }
  std::filesystem::create_hard_link(Path("copy.bin"), Path("link.bin"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-r", LogWrites, "-o", "a.raw", "-notes", "notes.csv"},
       "Error: -notes needs -tia: the minimal machine has no tone generators..\n"},
      {{"-r", "copy.bin", "-o", "a.raw", "-log", "link.bin"},
       "Error: Can't open -log file 'link.bin' for writing: it is the ROM image being played..\n"},
      {{"-r", "copy.bin", "-tia", "-o", "a.raw", "-notes", "copy.bin"},
       "Error: Can't open -notes file 'copy.bin' for writing: it is the ROM image being played..\n"},
      {{"-r", LogWrites, "-o", "a.raw", "-log", "./a.raw"},
       "Error: Can't open -log file './a.raw' for writing: it is the recording's own file..\n"},
      {{"-r", LogWrites, "-tia", "-o", "a.raw", "-log", "x.csv", "-notes", "x.csv"},
       "Error: Can't open -notes file 'x.csv' for writing: it is the -log file..\n"},
      {{"-r", LogWrites, "-o", "a.raw", "-log", "none/x.csv"},
       "Error: Can't open -log file 'none/x.csv' for writing: No such file or directory..\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-time", "1", "-fast"});
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("BufferSize"), std::string::npos) << c.message;
    EXPECT_EQ(ReadFile(Path("copy.bin")), ReadFile(LogWrites)) << c.message;
    if (std::filesystem::exists(Path("a.raw"))) {
      EXPECT_EQ(std::filesystem::file_size(Path("a.raw")), 0u);
    }
  }
  // A device every output may share is no conflict.
  Result shared = Quavox({"-r", LogWrites, "-tia", "-o", "/dev/null", "-log", "/dev/null", "-notes", "/dev/null",
                          "-time", "1", "-fast"});
  EXPECT_EQ(shared.exitCode, 0) << shared.output;
}

// A log that cannot be written ends the run with exit code 1 and the
// message, the recording finished as far as it got.
TEST_F(LogRunTest, AFailedWriteOfALogIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"-log", "-notes"}) {
    Result r = Quavox({"-r", NotesTune, "-tia", "-o", "a.wav", "-wav", "-time", "60", "-fast", option, "/dev/full"});
    EXPECT_EQ(r.exitCode, 1) << option;
    EXPECT_NE(r.output.find("Error: Writing log file '/dev/full' failed: No space left on device\n"), std::string::npos)
        << r.output;
    auto wav = testing_wav::ReadWavFile(Path("a.wav"));
    ASSERT_TRUE(wav) << option;
    EXPECT_TRUE(wav->sizesMatch) << option;
  }
}

}  // namespace
