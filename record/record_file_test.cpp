// The output file: raw and WAV recordings read back byte by byte, the checked
// write path against devices and places that refuse writes, and the WAV
// file's 4 GiB limit (lowered through OutputLimitBytes).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "record_internal.h"
#include "record_test_support.h"

namespace {

ScratchDir Scratch;

uint32_t U16At(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return U16At(b, at) | U16At(b, at + 2) << 16;
}
std::string TextAt(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

std::vector<int16_t> Tone(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 2654435761u >> 13));
  return samples;
}

class OutputFileTest : public testing::Test {
 protected:
  void TearDown() override {
    CloseOutputFile();
    OutputLimitBytes = 4294967295u;
  }
};

TEST_F(OutputFileTest, RawRecordingHoldsTheSamplesLittleEndianWithoutAHeader) {
  std::string path = Scratch.File("raw.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  EXPECT_TRUE(OutputFileOpen());
  const int16_t samples[] = {0x1234, -2, 0, 32767, -32768};
  WriteSamples(samples, 2);
  WriteSamples(samples + 2, 3);
  EXPECT_EQ(OutputBytes, 10u);
  CloseOutputFile();
  EXPECT_FALSE(OutputFileOpen());
  EXPECT_FALSE(OutputFailed);
  EXPECT_EQ(ReadBytes(path),
            (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0, 0, 0xFF, 0x7F, 0x00, 0x80}));
}

TEST_F(OutputFileTest, OpeningEmptiesAnExistingFile) {
  std::string path = Scratch.File("again.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  WriteSamples(Tone(100).data(), 100);
  CloseOutputFile();
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  CloseOutputFile();
  EXPECT_TRUE(ReadBytes(path).empty());
}

struct WavCase {
  int32_t channels, sampleRate;
  size_t frames;
};

class WavRoundTrip : public OutputFileTest, public testing::WithParamInterface<WavCase> {};

// The reader below knows the layout from the file format, not from the writer.
TEST_P(WavRoundTrip, ReadsBackAsWrittenAndSoxAcceptsIt) {
  const WavCase c = GetParam();
  std::string path =
      Scratch.File("rt-" + std::to_string(c.channels) + "-" + std::to_string(c.sampleRate) + "-" +
                   std::to_string(c.frames) + ".wav");
  std::vector<int16_t> samples = Tone(c.frames * static_cast<size_t>(c.channels));
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  WriteWavHeader(c.channels, c.sampleRate, 16);
  EXPECT_EQ(WavDataSizeOffset, 44);
  // In two pieces, the way the disk stream thread writes a split ring.
  size_t first = samples.size() / 3;
  WriteSamples(samples.data(), first);
  WriteSamples(samples.data() + first, samples.size() - first);
  FinishWavHeader();
  CloseOutputFile();
  ASSERT_FALSE(OutputFailed);

  std::vector<uint8_t> file = ReadBytes(path);
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  uint32_t blockAlign = static_cast<uint32_t>(c.channels) * 2;
  ASSERT_EQ(file.size(), 48u + dataBytes);
  EXPECT_EQ(TextAt(file, 0), "RIFF");
  EXPECT_EQ(U32At(file, 4), dataBytes + 40);
  EXPECT_EQ(TextAt(file, 8), "WAVE");
  EXPECT_EQ(TextAt(file, 12), "fmt ");
  EXPECT_EQ(U32At(file, 16), 20u);
  EXPECT_EQ(U16At(file, 20), 1u);
  EXPECT_EQ(U16At(file, 22), static_cast<uint32_t>(c.channels));
  EXPECT_EQ(U32At(file, 24), static_cast<uint32_t>(c.sampleRate));
  EXPECT_EQ(U32At(file, 28), static_cast<uint32_t>(c.sampleRate) * blockAlign);
  EXPECT_EQ(U16At(file, 32), blockAlign);
  EXPECT_EQ(U16At(file, 34), 16u);
  EXPECT_EQ(U16At(file, 36), 2u);
  EXPECT_EQ(U16At(file, 38), blockAlign);
  EXPECT_EQ(TextAt(file, 40), "data");
  EXPECT_EQ(U32At(file, 44), dataBytes);
  EXPECT_EQ(SamplesOf(file, 48), samples);

#ifndef _WIN32  // sox is asked on Linux only
  if (std::system("command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox not found: the file was not shown to sox";
  std::string command = "sox --i '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) report += line;
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_NE(report.find("Channels       : " + std::to_string(c.channels) + "\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Sample Rate    : " + std::to_string(c.sampleRate) + "\n"),
            std::string::npos)
      << report;
  // sox gives no duration for an empty file.
  if (c.frames > 0) {
    EXPECT_NE(report.find(" = " + std::to_string(c.frames) + " samples"), std::string::npos)
        << report;
  }
  EXPECT_NE(report.find("16-bit Signed Integer PCM"), std::string::npos) << report;
#endif
}

INSTANTIATE_TEST_SUITE_P(RatesAndChannels, WavRoundTrip,
                         testing::Values(WavCase{1, 62880, 0}, WavCase{2, 62880, 0},
                                         WavCase{1, 62880, 6288}, WavCase{2, 62880, 6288},
                                         WavCase{1, 1000, 3}, WavCase{2, 1000, 1},
                                         WavCase{1, 44100, 4410}, WavCase{2, 192000, 19200}));

TEST_F(OutputFileTest, FinishLeavesThePositionAtTheEnd) {
  std::string path = Scratch.File("end.wav");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  WriteWavHeader(1, 62880, 16);
  const int16_t before[] = {1, 2, 3};
  const int16_t after[] = {-7};
  WriteSamples(before, 3);
  FinishWavHeader();
  WriteSamples(after, 1);
  CloseOutputFile();
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 56u);
  EXPECT_EQ(U32At(file, 44), 6u);
  EXPECT_EQ(U32At(file, 4), 46u);
  EXPECT_EQ(SamplesOf(file, 48), (std::vector<int16_t>{1, 2, 3, -7}));
}

// --- Failures -----------------------------------------------------------------

// Devices and limits that only Linux has: /dev/full, procfs, sysfs, file
// size limits, pipes by name, links.
#ifndef _WIN32
TEST_F(OutputFileTest, ANameThatCannotBeCreatedIsRefusedWithoutAMessage) {
  // sysfs takes no new files, not even from root; a missing directory stops
  // anyone.
  const std::string paths[] = {"/sys/quavox-record-test.raw", Scratch.File("no-such-dir/out.raw")};
  for (const std::string& path : paths) {
    StdoutCapture capture;
    EXPECT_FALSE(OpenOutputFile(path.c_str())) << path;
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_FALSE(OutputFileOpen());
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
}

TEST_F(OutputFileTest, AFullDeviceFailsTheHeaderOnceAndStopsTheRecording) {
  ASSERT_TRUE(OpenOutputFile("/dev/full"));
  StdoutCapture capture;
  WriteWavHeader(2, 62880, 16);
  EXPECT_TRUE(OutputFailed);
  uint64_t bytes = OutputBytes;
  WriteSamples(Tone(1000).data(), 1000);
  FinishWavHeader();
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(),
            "Error: Writing output file '/dev/full' failed: No space left on device\n");
  EXPECT_EQ(OutputBytes, bytes) << "nothing counted after the failure";
  EXPECT_TRUE(OutputFailed) << "the failure stays for the exit code";
}

TEST_F(OutputFileTest, AFileInAReadOnlyPlaceIsRefused) {
  // procfs lets root open /proc/version for writing but refuses every byte;
  // where even the open is refused, that is the startup's failure instead.
  StdoutCapture capture;
  if (!OpenOutputFile("/proc/version")) {
    EXPECT_EQ(capture.Finish(), "");
    GTEST_SKIP() << "/proc/version cannot even be opened for writing here";
  }
  WriteSamples(Tone(10).data(), 10);
  WriteSamples(Tone(10).data(), 10);
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(),
            "Error: Writing output file '/proc/version' failed: Input/output error\n");
  EXPECT_TRUE(OutputFailed);
  EXPECT_EQ(OutputBytes, 0u);
}

// Runs body with the file size limit lowered to `limit` bytes and SIGXFSZ
// ignored, so that a write past the limit fails (EFBIG) instead of ending the
// test program.
template <typename Body>
void WithFileSizeLimit(rlim_t limit, Body body) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
}

TEST_F(OutputFileTest, AWriteCutShortMidwayKeepsWhatFitAndFails) {
  // A file size limit makes the system take part of a write and refuse the
  // rest: the part is kept, the retry meets the refusal.
  std::string path = Scratch.File("limited.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  std::vector<int16_t> samples = Tone(600);
  StdoutCapture capture;
  WithFileSizeLimit(1001, [&] {
    WriteSamples(samples.data(), 600);
    WriteSamples(samples.data(), 600);
  });
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(), "Error: Writing output file '" + path + "' failed: File too large\n");
  EXPECT_TRUE(OutputFailed);
  EXPECT_EQ(OutputBytes, 1001u);
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 1001u);
  EXPECT_EQ(SamplesOf(file), std::vector<int16_t>(samples.begin(), samples.begin() + 500));
}

TEST_F(OutputFileTest, TheSizesFollowTheRecordingWithoutMovingIt) {
  std::string path = Scratch.File("running.wav");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  WriteWavHeader(2, 62880, 16);
  std::vector<int16_t> samples = Tone(30);
  WriteSamples(samples.data(), 20);
  UpdateWavSizesWhenDue();
  std::vector<uint8_t> file = ReadBytes(path);
  EXPECT_EQ(U32At(file, 44), 40u);
  EXPECT_EQ(U32At(file, 4), 80u);
  WriteSamples(samples.data() + 20, 10);  // still at the end of the file
  FinishWavHeader();
  CloseOutputFile();
  file = ReadBytes(path);
  ASSERT_EQ(file.size(), 48u + 60);
  EXPECT_EQ(U32At(file, 44), 60u);
  EXPECT_EQ(U32At(file, 4), 100u);
  EXPECT_EQ(SamplesOf(file, 48), samples);
}

// A render offline writes blocks far faster than real time: the sizes must
// follow the sound written, not the wall clock. They cover the first block at
// once, and never lag the data by more than a second of sound, for blocks of
// several lengths against rates and channel counts.
TEST_F(OutputFileTest, TheSizesDueKeepWithinASecondOfSoundAndCoverTheFirstBlock) {
  const struct { int32_t channels, sampleRate; size_t blockFrames; } cases[] = {
      {1, 62880, 6288}, {2, 8000, 800}, {2, 1000, 999}, {1, 44100, 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.sampleRate));
    std::string path = Scratch.File("due.wav");
    ASSERT_TRUE(OpenOutputFile(path.c_str()));
    WriteWavHeader(c.channels, c.sampleRate, 16);
    const uint64_t secondOfSound = uint64_t(c.sampleRate) * c.channels * 2;
    std::vector<int16_t> block = Tone(c.blockFrames * c.channels);
    uint32_t updates = 0, covered = 0;
    for (int n = 1; n <= 40; n++) {
      WriteSamples(block.data(), block.size());
      UpdateWavSizesWhenDue();
      std::vector<uint8_t> file = ReadBytes(path);
      const uint32_t data = U32At(file, 44);
      ASSERT_EQ(U32At(file, 4), data + 40) << n;
      if (n == 1) {
        ASSERT_EQ(data, block.size() * 2) << "the first block";
      }
      // The next block as long as this one must not take the lag past a
      // second either.
      ASSERT_LE(file.size() - 48 - data + block.size() * 2, secondOfSound) << n;
      updates += data != covered;
      covered = data;
    }
    CloseOutputFile();
    // About one update a second of sound: 40 blocks hold a few seconds.
    const uint64_t seconds = 40 * block.size() * 2 / secondOfSound;
    EXPECT_LE(updates, 2 * seconds + 2);
  }
}

TEST_F(OutputFileTest, AfterAFailedWriteTheSizesCoverTheWholeFramesInTheFile) {
  // Room for the header, 10 stereo frames and 3 bytes of the 11th: the file
  // keeps the 10 frames, and its header says so.
  std::string path = Scratch.File("cut.wav");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  std::vector<int16_t> samples = Tone(40);
  StdoutCapture capture;
  WithFileSizeLimit(48 + 43, [&] {
    WriteWavHeader(2, 62880, 16);
    WriteSamples(samples.data(), 40);
    FinishWavHeader();
  });
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(), "Error: Writing output file '" + path + "' failed: File too large\n");
  EXPECT_TRUE(OutputFailed);
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 48u + 40);
  EXPECT_EQ(U32At(file, 44), 40u);
  EXPECT_EQ(U32At(file, 4), 80u);
  EXPECT_EQ(SamplesOf(file, 48), std::vector<int16_t>(samples.begin(), samples.begin() + 20));
}

TEST_F(OutputFileTest, AWavIntoAPipeCarriesTheLargestSizes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  close(ends[1]);
  StdoutCapture capture;
  WriteWavHeader(1, 44100, 16);
  std::vector<int16_t> samples = Tone(100);
  WriteSamples(samples.data(), 100);
  UpdateWavSizesWhenDue();
  FinishWavHeader();
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(), "") << "a pipe that cannot seek is no failure";
  EXPECT_FALSE(OutputFailed);
  std::vector<uint8_t> file;
  uint8_t buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) file.insert(file.end(), buffer, buffer + n);
  close(ends[0]);
  ASSERT_EQ(file.size(), 48u + 200);
  EXPECT_EQ(U32At(file, 4), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(file, 44), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(file, 24), 44100u);
  EXPECT_EQ(SamplesOf(file, 48), samples);
}

TEST_F(OutputFileTest, TheFileToKeepIsNeverEmptied) {
  std::string keep = Scratch.File("keep.bin");
  std::string other = Scratch.File("other.raw");
  { std::ofstream(keep) << "ROM"; }
  std::filesystem::create_symlink(keep, Scratch.File("keep-link"));
  for (const std::string& path : {keep, Scratch.File("keep-link")}) {
    EXPECT_FALSE(OpenOutputFile(path.c_str(), keep.c_str())) << path;
    EXPECT_STREQ(OutputOpenError(), "it is the ROM image being played");
    EXPECT_FALSE(OutputFileOpen());
  }
  EXPECT_EQ(ReadBytes(keep), (std::vector<uint8_t>{'R', 'O', 'M'}));
  EXPECT_TRUE(OpenOutputFile(other.c_str(), keep.c_str()));
  CloseOutputFile();
  EXPECT_FALSE(OpenOutputFile(Scratch.File("none/x.raw").c_str()));
  EXPECT_STREQ(OutputOpenError(), "No such file or directory");
}

TEST_F(OutputFileTest, ANewFileStartsWithoutTheOldFailure) {
  ASSERT_TRUE(OpenOutputFile("/dev/full"));
  StdoutCapture capture;
  WriteSamples(Tone(4).data(), 4);
  CloseOutputFile();
  capture.Finish();
  ASSERT_TRUE(OutputFailed);
  std::string path = Scratch.File("fresh.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  EXPECT_FALSE(OutputFailed);
  WriteSamples(Tone(4).data(), 4);
  CloseOutputFile();
  EXPECT_EQ(ReadBytes(path).size(), 8u);
}

#endif  // _WIN32

// --- The WAV file's 4 GiB limit ----------------------------------------------

struct LimitCase {
  const char* name;
  int32_t channels;
  uint64_t limit;              // the file's greatest length
  std::vector<size_t> writes;  // samples per WriteSamples call
  uint32_t dataBytes;          // what the file holds after the header
  bool limitMessage;
};

TEST_F(OutputFileTest, AWavRecordingStopsAtItsLimitOnAFrameBoundary) {
  const LimitCase cases[] = {
      {"mono, exactly full", 1, 48 + 20, {6, 4}, 20, false},
      {"mono, one sample too many", 1, 48 + 20, {6, 5}, 20, true},
      {"mono, an odd byte of room is left empty", 1, 48 + 21, {20}, 20, true},
      {"stereo, room for 10 frames and 3 bytes", 2, 48 + 43, {14, 10, 8}, 40, true},
      {"stereo, a write that ends mid-frame at the limit", 2, 48 + 40, {19, 1}, 40, false},
      {"stereo, nothing more after the limit", 2, 48 + 8, {6, 2, 2}, 8, true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Scratch.File("limit.wav");
    OutputLimitBytes = c.limit;
    ASSERT_TRUE(OpenOutputFile(path.c_str()));
    WriteWavHeader(c.channels, 62880, 16);
    std::vector<int16_t> sent;
    StdoutCapture capture;
    for (size_t count : c.writes) {
      std::vector<int16_t> samples = Tone(sent.size() + count);
      samples.erase(samples.begin(), samples.begin() + static_cast<long>(sent.size()));
      WriteSamples(samples.data(), count);
      sent.insert(sent.end(), samples.begin(), samples.end());
    }
    FinishWavHeader();
    CloseOutputFile();
    EXPECT_EQ(
        capture.Finish(),
        c.limitMessage ? "Error: WAV output reached its 4 GiB limit, recording stopped..\n" : "");
    EXPECT_EQ(OutputLimitReached, c.limitMessage);
    EXPECT_FALSE(OutputFailed) << "the limit is not a write failure";
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 48u + c.dataBytes);
    EXPECT_LE(file.size(), c.limit);
    EXPECT_EQ(U32At(file, 44), c.dataBytes);
    EXPECT_EQ(U32At(file, 4), c.dataBytes + 40);
    EXPECT_EQ(SamplesOf(file, 48),
              std::vector<int16_t>(sent.begin(), sent.begin() + c.dataBytes / 2));
  }
}

TEST_F(OutputFileTest, TheRealLimitIsTheGreatestWholeFrameBelowFourGibibytes) {
  // Without writing 4 GiB: the bookkeeping is set to stand one stereo frame
  // short of 48 + 4294967244 bytes, the last whole frame that keeps the file
  // within 4294967295 bytes.
  std::string path = Scratch.File("near4g.wav");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  WriteWavHeader(2, 62880, 16);
  OutputBytes = 48 + 4294967240ull;
  StdoutCapture capture;
  WriteSamples(Tone(4).data(), 4);
  EXPECT_EQ(capture.Finish(), "Error: WAV output reached its 4 GiB limit, recording stopped..\n");
  EXPECT_EQ(OutputBytes, 4294967292ull);
  EXPECT_TRUE(OutputLimitReached);
  EXPECT_FALSE(OutputFailed);
  CloseOutputFile();
  EXPECT_EQ(ReadBytes(path).size(), 48u + 4u) << "one frame went to the file";
}

TEST_F(OutputFileTest, ARawRecordingHasNoLimit) {
  std::string path = Scratch.File("nolimit.raw");
  OutputLimitBytes = 10;
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  StdoutCapture capture;
  WriteSamples(Tone(100).data(), 100);
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_FALSE(OutputLimitReached);
  EXPECT_EQ(ReadBytes(path).size(), 200u);
}

}  // namespace
