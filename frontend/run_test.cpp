// The player as a user runs it: a child process per case, its exact output,
// its exit code and the files it leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run.h"
#include "child_process.h"
#include "record_internal.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing_process::ReadFile;
using testing_process::Result;

const std::string Player = QUAVOX_BIN;
const std::string SamplePlayer = std::string(QUAVOX_ROM_DIR) + "/sample_player.bin";
const std::string CrashRom = std::string(QUAVOX_ROM_DIR) + "/crash_after_lines.bin";
const std::string FrameSquare = std::string(QUAVOX_ROM_DIR) + "/frame_square.bin";
const std::string RefusedWrites = std::string(QUAVOX_ROM_DIR) + "/refused_writes.bin";
const std::string CrashLater = std::string(QUAVOX_ROM_DIR) + "/crash_later.bin";
const std::string TestRoms = std::string(QUAVOX_TESTDATA_DIR) + "/roms";

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_process::MakeTempDir("run"); }
  void TearDown() override { fs::remove_all(dir_); }

  Result Quavox(std::vector<std::string> args, double timeout = 120) {
    args.insert(args.begin(), Player);
    return testing_process::Run(args, dir_, timeout);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  std::string dir_;
};

uint32_t Le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// A finished recording as this player writes it: the 20-byte format chunk and
// both size fields filled in from the file's final length.
std::optional<testing_wav::WavFile> ReadRecording(const std::string& path) {
  auto wav = testing_wav::ReadWavFile(path);
  if (!wav || !wav->sizesMatch || wav->formatChunkSize != 20) return std::nullopt;
  return wav;
}

std::string Report(const std::string& rom) {
  return "Loaded '" + rom + "'\nSize:\t\t$1000\nAddress:\t$F000\n";
}

const char HelpBody[] =
    "\nQUAVOX - Version 0.1 - Built Aug  2 2003 10:36:26\n"
    "-------------------------------------------------\n"
    "Command line help\n"
    "\n\t-r <filename>   ROM image to load and execute\n"
    "\t-o <filename>   Output sound file to record to [output.raw]\n"
    "\t-sr <rate>      SampleRate                     (62880)\t{ 1000.0 , 192000.0 }\n"
    "\t-v <volume>     Volume setting                 (0.5)\t{ 0.0 , 1.0 }\n"
    "\t-l <ms>         DirectSound Latency            (100.0)\t{ 10 , 2000 }\n"
    "\t-s              Stereo Mode                    (OFF)\n"
    "\t-wav            Write .wav output type         (OFF)\n"
    "\t-tia            Emulate full TIA sounds        (OFF)\n"
    "\t-time <seconds> Time to run before exiting     (OFF)\t{ 1 , INF }\n"
    "\t-dev <name>     Audio output device            (default)\t{ null , ALSA device }\n"
    "\t-fast           Render offline, needs -time    (OFF)\n"
    "\t-exact          Exact pitch at any sample rate (OFF)\n"
    "\t-bs <scheme>    Cartridge scheme under -tia    (auto)\n"
    "\t-mix <name>     Channel mix: linear, console   (auto)\n"
    "\t-tv <system>    TV system: ntsc, pal           (auto)\n"
    "\t-loops <n>      End after the song's n-th loop (OFF)\n"
    "\t-fade <seconds> Fade out over the last seconds (OFF)\n"
    "\t-log <filename> Log of audio register writes   (OFF)\n"
    "\t-notes <file>   Notes the channels play (CSV)  (OFF)\n"
    "\t-press <events> Input: fire@2.5,reset@0.1,...  (OFF)\n";

TEST_F(RunTest, HelpIsPrintedExactlyAndTouchesNothing) {
  Result bare = Quavox({});
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(bare.output, std::string(HelpBody) + "\t-h              Show command line help\n");

  const std::vector<std::vector<std::string>> asked = {
      {"-h"}, {"-HELP"}, {"-?"}, {"--?"}, {"--Help"},
      {"-r", SamplePlayer, "-o", "x.wav", "-wav", "-hElP"},
      {"-r", SamplePlayer, "-o", "-h"},
      {"-H", "-r", SamplePlayer, "-time", "1", "-fast"},
  };
  for (const auto& args : asked) {
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 0) << args.back();
    EXPECT_EQ(r.output, std::string(HelpBody) + "\t-h              You know this one ;)\n") << args.back();
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(RunTest, StartupReportsInOrder) {
  Result r = Quavox({"-r", SamplePlayer, "-o", "a.raw", "-time", "1", "-fast"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, Report(SamplePlayer) + "BufferSize:\t131072 samples\n Timed run: 1 seconds\n");

  Result stereo = Quavox({"-r", SamplePlayer, "-o", "b.raw", "-s", "-time", "5", "-fast", "-sr", "1000"});
  EXPECT_EQ(stereo.output, Report(SamplePlayer) + "BufferSize:\t4096 samples\n Timed run: 5 seconds\n");

  // Without "-o" the run records into out.raw, as the message says.
  Result unnamed = Quavox({"-r", SamplePlayer, "-time", "1", "-fast", "-s"});
  EXPECT_EQ(unnamed.exitCode, 0);
  EXPECT_EQ(unnamed.output, Report(SamplePlayer) + "No output file specified, using default out.raw\n"
                                "BufferSize:\t262144 samples\n Timed run: 1 seconds\n");
  EXPECT_EQ(fs::file_size(Path("out.raw")), 62880u * 4);
}

TEST_F(RunTest, FatalStartupErrors) {
  struct Case { std::vector<std::string> args; std::string output; std::vector<std::string> files; };
  const Case cases[] = {
      {{"-r", "nope.bin", "-o", "never.raw"},
       "Error: Can't open source ROM file 'nope.bin'\n Loading failed\n", {}},
      {{"-r", SamplePlayer, "-o", "/no/such/dir/out.raw"},
       Report(SamplePlayer) + "Error: Can't open output file '/no/such/dir/out.raw' for writing\n", {}},
      {{"-r", SamplePlayer, "-o", "x.raw", "-fast"},
       "Error: -fast needs -time to know when to stop..\n", {}},
      // A mix no mix has, on either machine; the last name counts.
      {{"-r", SamplePlayer, "-o", "x.raw", "-mix", "console", "-mix", "loud"},
       "Error: Unknown channel mix 'loud' for -mix.. The mixes are linear, console..\n", {}},
      {{"-r", SamplePlayer, "-o", "x.raw", "-tia", "-mix", ""},
       "Error: Unknown channel mix '' for -mix.. The mixes are linear, console..\n", {}},
      {{"-r", SamplePlayer, "-o", "x.raw", "-mix", "x\x1B[2J"},
       "Error: Unknown channel mix 'x\\x1B[2J' for -mix.. The mixes are linear, console..\n", {}},
  };
  for (const Case& c : cases) {
    Result r = Quavox(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.output;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(Files(), c.files) << c.output;
  }
}

// The real console takes cartridges of the sizes its schemes come in, the
// minimal machine any size up to 4 KiB: a 3000-byte image plays without
// "-tia" and is refused with it, before any file is made.
TEST_F(RunTest, TheRealConsoleRefusesOtherCartridgeSizes) {
  {
    std::ofstream odd(Path("odd.bin"), std::ios::binary);
    odd << std::string(3000, '\xEA');
  }
  Result refused = Quavox({"-r", "odd.bin", "-o", "tia.wav", "-wav", "-tia", "-time", "1", "-fast"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, "Error: ROM 'odd.bin' has the wrong size (0xBB8).. Only 2K, 4K, 8K, 10K (DPC), 12K, 16K, "
                            "32K and 64K ROMs, and 3F or 3E ROMs of up to 512K in 2K banks, are supported with -tia, "
                            "and any size up to 512K with -bs..\n Loading failed\n");
  EXPECT_FALSE(fs::exists(Path("tia.wav")));
  Result minimal = Quavox({"-r", "odd.bin", "-o", "minimal.wav", "-wav", "-time", "1", "-fast"});
  EXPECT_EQ(minimal.exitCode, 0) << minimal.output;
}

TEST_F(RunTest, OfflineRenderIsExactAndRepeatable) {
  const struct { std::vector<std::string> options; uint16_t channels; uint32_t rate; } cases[] = {
      {{"-time", "2"}, 1, 62880},
      {{"-time", "2", "-s"}, 2, 62880},
      {{"-time", "1", "-sr", "44100", "-l", "33"}, 1, 44100},
      {{"-time", "3", "-sr", "1000", "-s", "-l", "2000"}, 2, 1000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-r", SamplePlayer, "-o", "one.wav", "-wav", "-fast"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Quavox(args).exitCode, 0);
    args[3] = "two.wav";
    ASSERT_EQ(Quavox(args).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("one.wav")), ReadFile(Path("two.wav")));
    auto wav = ReadRecording(Path("one.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, c.channels);
    EXPECT_EQ(wav->sampleRate, c.rate);
    int seconds = std::stoi(c.options[1]);
    EXPECT_EQ(wav->samples.size(), size_t(seconds) * c.rate * c.channels);
  }
}

// Where AUDV0 rises in a render of the frame square: the frames whose level
// differs from the one before.
std::vector<size_t> RisingEdges(const std::vector<int16_t>& samples) {
  std::vector<size_t> edges;
  for (size_t i = 1; i < samples.size(); i++)
    if (samples[i] > samples[i - 1]) edges.push_back(i);
  return edges;
}

TEST_F(RunTest, ExactPitchKeepsConsoleTimeAtEveryRate) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(Quavox({"-r", FrameSquare, "-o", "exact.wav", "-wav", "-sr", std::to_string(rate),
                      "-time", "5", "-fast", "-exact"}).exitCode, 0);
    auto wav = ReadRecording(Path("exact.wav"));
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->samples.size(), size_t(5 * rate));
    std::vector<size_t> edges = RisingEdges(wav->samples);
    // One rising edge per 1/60 s of console time, the first at line 132.
    ASSERT_EQ(edges.size(), 300u);
    for (size_t k = 0; k < edges.size(); k++) {
      // A frame at sample time n (n x 1194720 / rate cycles, rounded up to a
      // whole cycle) hears the new level once the store has ended.
      const int64_t storeEnds = 76 * 132 + 6 + 19912 * int64_t(k);
      const size_t expected = size_t(((storeEnds - 3) * rate - 1) / 1194720 + 1);
      ASSERT_EQ(edges[k], expected) << "edge " << k;
      if (k > 0) {
        ASSERT_EQ(edges[k] - edges[k - 1], size_t(rate / 60)) << "period " << k;
      }
    }

    // Without "-exact" the frame lasts a whole number of cycles and the
    // period is longer than 1/60 s.
    ASSERT_EQ(Quavox({"-r", FrameSquare, "-o", "whole.wav", "-wav", "-sr", std::to_string(rate),
                      "-time", "5", "-fast"}).exitCode, 0);
    auto whole = ReadRecording(Path("whole.wav"));
    ASSERT_TRUE(whole);
    std::vector<size_t> slow = RisingEdges(whole->samples);
    ASSERT_GE(slow.size(), 2u);
    const double period = double(slow.back() - slow.front()) / double(slow.size() - 1);
    EXPECT_NEAR(period, 19912.0 / (1194720 / rate), 1.0);
  }

  // Where the rate divides 1194720, "-exact" changes no byte.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-s"}, {"-sr", "39824"}, {"-sr", "119472", "-s"}}) {
    std::vector<std::string> args = {"-r", SamplePlayer, "-o", "plain.wav", "-wav", "-time", "2", "-fast"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(Quavox(args).exitCode, 0);
    args[3] = "exact.wav";
    args.push_back("-exact");
    ASSERT_EQ(Quavox(args).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("plain.wav")), ReadFile(Path("exact.wav"))) << args.size();
  }
}

TEST_F(RunTest, RawRecordingHoldsTheTriangle) {
  // One table step per 76-cycle line, four frames per line at 19 cycles a
  // frame: after the first lines, each level repeats in groups of four.
  ASSERT_EQ(Quavox({"-r", SamplePlayer, "-o", "t.raw", "-time", "1", "-fast"}).exitCode, 0);
  std::string raw = ReadFile(Path("t.raw"));
  ASSERT_EQ(raw.size(), 62880u * 2);
  std::set<int16_t> levels;
  for (size_t at = 0; at < raw.size(); at += 2) levels.insert(int16_t(Le16(raw, at)));
  std::set<int16_t> expected;
  for (int v = 0; v <= 15; v++) expected.insert(int16_t(1023 * (2 * v - 15)));
  EXPECT_EQ(levels, expected);
}

TEST_F(RunTest, FatalOpcodeStillCompletesTheRecording) {
  for (const char* mode : {"-fast", "live"}) {
    std::vector<std::string> args = {"-r", CrashRom, "-o", "crash.wav", "-wav", "-time", "30"};
    if (std::string(mode) == "-fast") args.push_back("-fast");
    else args.insert(args.end(), {"-dev", "null"});
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << mode;
    EXPECT_NE(r.output.find("Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;)\n"), std::string::npos) << mode;
    auto wav = ReadRecording(Path("crash.wav"));
    ASSERT_TRUE(wav) << mode;
    ASSERT_EQ(wav->samples.size(), 401u) << mode;
    // The last frame shows AUDV0 = 1 from the last line; the first is silence.
    EXPECT_EQ(wav->samples.front(), -15 * 1023);
    EXPECT_EQ(wav->samples.back(), 1023 * (1 - 15));
  }
}

TEST_F(RunTest, AFatalEndDoesNotWaitForeverOnAStuckDisk) {
  // A pipe whose reader never reads: after 64 KiB the disk stream thread is
  // stuck in its write, and stays so. Two seconds in, the ROM's fatal opcode
  // must still end the process, after at most a second's wait for that thread.
  ASSERT_EQ(mkfifo(Path("stuck").c_str(), 0600), 0);
  const int reader = open(Path("stuck").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto start = std::chrono::steady_clock::now();
  Result r = Quavox({"-r", CrashLater, "-o", "stuck", "-wav", "-dev", "null", "-time", "60"}, 20);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(reader);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("Boom!"), std::string::npos) << r.output;
  EXPECT_LT(seconds, 10.0);
}

// A reader that holds its end open and never reads: the recording fills the
// pipe and then waits in its write, offline on the main thread, live on the
// disk stream thread. A stop must still end the run, with exit code 1, the
// message that the recording could not be finished, and the terminal as it
// was found.
TEST_F(RunTest, AStopEndsARunWhoseReaderStoppedReading) {
  const struct { const char* mode; int signal; } cases[] = {
      {"-fast", SIGTERM}, {"-fast", SIGINT}, {"-fast", SIGHUP}, {"live", SIGTERM}, {"live", SIGHUP}, {"live", SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + strsignal(c.signal));
    // An empty pipe for each run: live, the header fits and it is the disk
    // stream thread that fills the pipe.
    fs::remove(Path("held"));
    ASSERT_EQ(mkfifo(Path("held").c_str(), 0600), 0);
    const int reader = open(Path("held").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "held", "-wav", "-time", "100000"};
    if (std::string(c.mode) == "-fast") args.push_back("-fast");
    else args.insert(args.end(), {"-dev", "null"});
    termios before{}, after{};
    std::chrono::steady_clock::time_point sent;
    Result r = testing_process::RunOnTerminal(args, dir_, 20, [&](int, pid_t pid) {
      // Until the pipe has stopped filling: then the recording waits in its
      // write.
      int held = 0, last = -1;
      for (int waited = 0, still = 0; waited < 10000 && still < 300; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ioctl(reader, FIONREAD, &held) != 0) break;
        still = held > 0 && held == last ? still + 10 : 0;
        last = held;
      }
      sent = std::chrono::steady_clock::now();
      kill(pid, c.signal);
    }, &before, &after);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    std::printf("%s, %s: ended %.0f ms after the signal\n", c.mode, strsignal(c.signal), ms);
    close(reader);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Error: Output file 'held' takes no more data, the recording could not be finished..\r\n"),
              std::string::npos) << r.output;
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
  }
}

TEST_F(RunTest, OnlyTheMainThreadTakesTheStopSignals) {
  std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "mask.raw", "-dev", "null"};
  std::vector<std::string> blocked, unblocked;
  Result r = testing_process::Run(args, dir_, 30, [&](pid_t pid) {
    // Until the timing thread and the disk stream thread have started.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    auto count = [&] {
      std::error_code error;
      size_t n = 0;
      for (auto it = fs::directory_iterator(tasks, error); !error && it != fs::directory_iterator(); ++it) n++;
      return n;
    };
    for (int waited = 0; count() < 3 && waited < 10000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t stops = 1u << (SIGHUP - 1) | 1u << (SIGINT - 1) | 1u << (SIGQUIT - 1) | 1u << (SIGTERM - 1);
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
      std::string status = ReadFile(task.path().string() + "/status");
      size_t at = status.find("SigBlk:");
      if (at == std::string::npos) continue;
      const uint64_t mask = std::stoull(status.substr(at + 7), nullptr, 16);
      const bool main = task.path().filename() == std::to_string(pid);
      ((mask & stops) == stops ? blocked : unblocked).push_back(main ? "main" : "other");
    }
    kill(pid, SIGINT);
  });
  EXPECT_EQ(r.exitCode, 0);
  // The main thread, the timing thread and the disk stream thread at least.
  EXPECT_EQ(unblocked, std::vector<std::string>{"main"});
  EXPECT_GE(blocked.size(), 2u);
  for (const std::string& who : blocked) EXPECT_EQ(who, "other");
}

TEST_F(RunTest, FailedWritesAreReportedAndEndWithExitCodeOne) {
  Result r = Quavox({"-r", SamplePlayer, "-o", "/dev/full", "-time", "2", "-fast"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, Report(SamplePlayer) + "BufferSize:\t131072 samples\n Timed run: 2 seconds\n"
                          "Error: Writing output file '/dev/full' failed: No space left on device\n");

  Result live = Quavox({"-r", SamplePlayer, "-o", "/dev/full", "-wav", "-time", "1", "-dev", "null"});
  EXPECT_EQ(live.exitCode, 1);
  EXPECT_NE(live.output.find("Error: Writing output file '/dev/full' failed: No space left on device\n"),
            std::string::npos);
}

// Once nothing more reaches the file, an offline render ends there instead of
// rendering on to the end of its "-time", which here is days of sound: a full
// device, a reader that went away, and a WAV file at its size limit (lowered,
// in a run of the player in the test's own process).
TEST_F(RunTest, AnOfflineRenderStopsWhereItsRecordingStops) {
  const std::string ending = Report(SamplePlayer) + "BufferSize:\t131072 samples\n Timed run: 1000000 seconds\n";
  Result full = Quavox({"-r", SamplePlayer, "-o", "/dev/full", "-time", "1000000", "-fast"}, 60);
  EXPECT_FALSE(full.timedOut);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.output, ending + "Error: Writing output file '/dev/full' failed: No space left on device\n");

  const std::string command = "{ " + Player + " -r " + SamplePlayer +
                              " -o /dev/stdout -time 1000000 -fast; echo $? > status; } | head -c 1000 > /dev/null";
  Result piped = testing_process::Run({"/bin/sh", "-c", command}, dir_, 60);
  EXPECT_FALSE(piped.timedOut);
  EXPECT_EQ(ReadFile(Path("status")), "1\n");
  EXPECT_EQ(piped.errors, ending + "Error: Writing output file '/dev/stdout' failed: Broken pipe\n");
}

// The WAV limit, lowered to the header and 1,000 frames in a run of the
// player in a process forked from the test's own: the recording stops there
// with its message, the file is a finished WAV of exactly those frames, and
// the run ends with exit code 1, offline at once.
TEST_F(RunTest, AWavAtItsSizeLimitEndsTheRunWithExitCodeOne) {
  for (const char* mode : {"-fast", "live"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"-r", SamplePlayer, "-o", "limit.wav", "-wav"};
    if (std::string(mode) == "-fast") args.insert(args.end(), {"-time", "1000000", "-fast"});
    else args.insert(args.end(), {"-time", "1", "-dev", "null"});
    std::fflush(stdout);
    Result r = testing_process::Run({Player}, dir_, 60, [](pid_t) {}, [&] {
      OutputLimitBytes = 48 + 1000 * 2;
      const int code = RunQuavox(args);
      std::fflush(stdout);
      std::_Exit(code);
    });
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Error: WAV output reached its 4 GiB limit, recording stopped..\n"), std::string::npos)
        << r.output;
    auto wav = ReadRecording(Path("limit.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples.size(), 1000u);
  }
}

TEST_F(RunTest, SignalsEndAnOfflineRenderWithAFinishedFile) {
  for (int signal : {SIGINT, SIGTERM, SIGQUIT}) {
    std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "long.wav", "-wav", "-s",
                                     "-time", "200000", "-fast"};
    Result r = testing_process::Run(args, dir_, 60, [&](pid_t pid) {
      // Long enough to be rendering, far too short to finish.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, signal);
    });
    EXPECT_EQ(r.exitCode, 0) << signal;
    auto wav = ReadRecording(Path("long.wav"));
    ASSERT_TRUE(wav) << signal;
    EXPECT_GT(wav->samples.size(), 0u);
    EXPECT_LT(wav->samples.size(), 200000ull * 62880 * 2);
  }
}

TEST_F(RunTest, TimedLiveRunsRecordExactlyTheirLength) {
  for (int seconds : {1, 3}) {
    Result r = Quavox({"-r", SamplePlayer, "-o", "live.wav", "-wav", "-time", std::to_string(seconds),
                       "-dev", "null"}, 30);
    EXPECT_EQ(r.exitCode, 0);
    // The wait loop's spinner follows the reports; it stays on its line.
    std::string reports = Report(SamplePlayer) + "BufferSize:\t131072 samples\n Timed run: " +
                          std::to_string(seconds) + " seconds\n";
    EXPECT_EQ(r.output.substr(0, reports.size()), reports);
    auto wav = ReadRecording(Path("live.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples.size(), size_t(seconds) * 62880);
  }
}

TEST_F(RunTest, LiveRunWithoutARomRunsUntilStopped) {
  Result r = Quavox({"-time", "1", "-dev", "null", "-o", "empty.raw"}, 30);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.rfind("Error: Need a ROM image to load otherwise there's not a lot to make toons with..\n"
                           "BufferSize:\t131072 samples\n Timed run: 1 seconds\n", 0), 0u);
  EXPECT_EQ(fs::file_size(Path("empty.raw")), 62880u * 2);
}

TEST_F(RunTest, SignalsEndALiveRunLikeAKey) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "sig.wav", "-wav", "-dev", "null"};
    Result r = testing_process::Run(args, dir_, 30, [&](pid_t pid) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      kill(pid, signal);
    });
    EXPECT_EQ(r.exitCode, 0) << signal;
    auto wav = ReadRecording(Path("sig.wav"));
    ASSERT_TRUE(wav) << signal;
    EXPECT_GT(wav->samples.size(), 0u);
  }
}

TEST_F(RunTest, UnknownAudioDeviceIsFatal) {
  Result r = Quavox({"-r", SamplePlayer, "-o", "dev.raw", "-dev", "no_such_device_here"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, Report(SamplePlayer) + "BufferSize:\t131072 samples\n"
                          "CreateDirectSound - DirectSoundCreate failed..\n"
                          "Error: Failed to initialise DirectSound..\n");
  // Why, for the user, beside the fixed messages.
  EXPECT_NE(r.errors.find("quavox: snd_pcm_open(\"no_such_device_here\")"), std::string::npos) << r.errors;

  // The file was made before the device was tried: a WAV is left a valid
  // recording of nothing, both sizes those of 0 data bytes.
  Result wav = Quavox({"-r", SamplePlayer, "-o", "dev.wav", "-wav", "-dev", "no_such_device_here"});
  EXPECT_EQ(wav.exitCode, 1);
  EXPECT_EQ(wav.output, r.output);
  auto empty = ReadRecording(Path("dev.wav"));
  ASSERT_TRUE(empty) << ReadFile(Path("dev.wav")).size() << " bytes";
  EXPECT_TRUE(empty->samples.empty());
}

// Sound sent to the terminal that standard output is on would fill the
// screen with noise: every name of that terminal is refused before anything
// is written, with exit code 1.
TEST_F(RunTest, RecordingIntoTheTerminalIsRefused) {
  for (const std::string& name : {std::string("/dev/stdout"), std::string("/proc/self/fd/1"), std::string("/dev/fd/2"),
                                  testing_process::TerminalName}) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", name, "-wav", "-time", "1", "-fast"};
    Result r = testing_process::RunOnTerminal(args, dir_, 30, [](int, pid_t) {});
    EXPECT_EQ(r.exitCode, 1);
    // The terminal turns each line end into CR LF.
    std::string expected = Report(SamplePlayer) +
                           "Error: Standard output is a terminal: redirect it to a file or a pipe to record into it..\n";
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(r.output, expected);
  }
  EXPECT_TRUE(Files().empty());
}

// --- Accidents that must not cost a recording -----------------------------------

TEST_F(RunTest, TheRomIsNeverOverwrittenByItsRecording) {
  fs::copy_file(SamplePlayer, Path("a.bin"));
  fs::create_symlink("a.bin", Path("link.bin"));
  fs::create_hard_link(Path("a.bin"), Path("hard.bin"));
  fs::copy_file(SamplePlayer, Path("out.raw"));
  const std::string rom = ReadFile(SamplePlayer);
  const struct { std::string romPath; std::vector<std::string> output; std::string shown; } cases[] = {
      {"a.bin", {"-o", "a.bin"}, "a.bin"},
      {"a.bin", {"-o", "link.bin"}, "link.bin"},
      {"link.bin", {"-o", "hard.bin", "-wav"}, "hard.bin"},
      {"a.bin", {"-o", dir_ + "/./a.bin"}, dir_ + "/./a.bin"},
      {"out.raw", {}, "out.raw"},  // no "-o": the default name is the ROM
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-r", c.romPath, "-time", "1", "-fast"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.shown;
    std::string report = "Loaded '" + c.romPath + "'\nSize:\t\t$1000\nAddress:\t$F000\n";
    if (c.output.empty()) report += "No output file specified, using default out.raw\n";
    EXPECT_EQ(r.output, report + "Error: Can't open output file '" + c.shown + "' for writing\n");
    EXPECT_EQ(r.errors, "quavox: " + c.shown + ": it is the ROM image being played\n");
  }
  for (const char* name : {"a.bin", "link.bin", "hard.bin", "out.raw"}) EXPECT_EQ(ReadFile(Path(name)), rom) << name;
}

// A file size limit (ulimit -f) stops the recording with a reported write
// failure; the WAV header then covers the whole frames that reached the file,
// which are exactly the start of the full recording.
TEST_F(RunTest, AFailedWriteLeavesAReadableWav) {
  ASSERT_EQ(Quavox({"-r", SamplePlayer, "-o", "full.wav", "-wav", "-s", "-time", "2", "-fast"}).exitCode, 0);
  auto full = ReadRecording(Path("full.wav"));
  ASSERT_TRUE(full);
  const rlim_t limit = 100001;  // the header, 24,988 frames and 1 byte of the next
  for (const char* mode : {"-fast", "live"}) {
    std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "cut.wav", "-wav", "-s", "-time", "2"};
    if (std::string(mode) == "-fast") args.push_back("-fast");
    else args.insert(args.end(), {"-dev", "null"});
    Result r = testing_process::Run(args, dir_, 60, [](pid_t) {}, [&] {
      rlimit small{limit, limit};
      setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(r.exitCode, 1) << mode;
    EXPECT_NE(r.output.find("Error: Writing output file 'cut.wav' failed: File too large\n"), std::string::npos)
        << mode << r.output;
    auto cut = ReadRecording(Path("cut.wav"));
    ASSERT_TRUE(cut) << mode;
    EXPECT_EQ(fs::file_size(Path("cut.wav")), 48u + 24988 * 4) << mode;
    ASSERT_EQ(cut->samples.size(), 24988u * 2) << mode;
    EXPECT_TRUE(std::equal(cut->samples.begin(), cut->samples.end(), full->samples.begin())) << mode;
  }
}

uint32_t SizeField(const std::string& file, size_t at) { return file.size() >= at + 4 ? Le32(file, at) : 0; }

TEST_F(RunTest, AKilledRecordingIsAReadableWavUpToItsLastSecond) {
  // A live run at the default rate, mono: 125,760 bytes a second.
  std::vector<std::string> live = {Player, "-r", SamplePlayer, "-o", "killed.wav", "-wav", "-dev", "null"};
  testing_process::Run(live, dir_, 30, [](pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    kill(pid, SIGKILL);
  });
  std::string file = ReadFile(Path("killed.wav"));
  ASSERT_GT(file.size(), 48u + 125760u);
  const uint32_t data = SizeField(file, 44);
  EXPECT_EQ(SizeField(file, 4), data + 40);
  EXPECT_EQ(data % 2, 0u);
  EXPECT_LE(data, file.size() - 48);
  EXPECT_LT(file.size() - 48 - data, 125760u) << "the sizes are more than a second behind";

  // An offline render is brought up to date as it goes, too.
  std::vector<std::string> offline = {Player, "-r", SamplePlayer, "-o", "fast.wav", "-wav", "-s",
                                      "-sr", "8000", "-time", "1000000", "-fast"};
  testing_process::Run(offline, dir_, 30, [](pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    kill(pid, SIGKILL);
  });
  file = ReadFile(Path("fast.wav"));
  const uint32_t fastData = SizeField(file, 44);
  EXPECT_GT(fastData, 0u);
  EXPECT_EQ(fastData % 4, 0u);
  EXPECT_EQ(SizeField(file, 4), fastData + 40);
  EXPECT_LE(fastData, file.size() - 48);
  // Minutes of sound a second: the sizes follow the sound, not the clock.
  // 32,000 bytes a second at 8000 Hz stereo.
  EXPECT_LE(file.size() - 48 - fastData, 32000u) << "the sizes are more than a second of sound behind";

  // Killed as soon as its second block is on its way, long before half a
  // second has passed: the sizes already cover the first (blocks of 0.1 s,
  // 3,200 bytes).
  testing_process::Run(offline, dir_, 30, [&](pid_t pid) {
    std::error_code error;
    for (int waited = 0; waited < 20000; waited++) {
      const auto size = fs::file_size(Path("fast.wav"), error);
      if (!error && size > 48 + 3200) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(pid, SIGKILL);
  });
  file = ReadFile(Path("fast.wav"));
  ASSERT_GT(file.size(), 48u + 3200);
  const uint32_t early = SizeField(file, 44);
  EXPECT_GE(early, 3200u) << "the first block is not covered";
  EXPECT_EQ(SizeField(file, 4), early + 40);
  EXPECT_LE(early, file.size() - 48);
  EXPECT_LE(file.size() - 48 - early, 32000u);
}

// Recording into standard output: the file (or the pipe) holds the recording
// and nothing else; every message goes to standard error instead, in order.
TEST_F(RunTest, RecordingToStandardOutputKeepsTheMessagesOut) {
  // The reference: the same run into a file of its own, messages on stdout.
  Result plain = Quavox({"-r", RefusedWrites, "-o", "plain.raw", "-time", "10", "-fast"});
  ASSERT_EQ(plain.exitCode, 1);
  // Standard error holds the one line that names the fatal opcode, after
  // every message of standard output.
  ASSERT_EQ(plain.errors, "quavox: opcode $02 at $F00C has no implementation\n");
  const std::string messages = plain.output + plain.errors;
  size_t refused = 0;
  for (size_t at = 0; (at = messages.find("Illegal write @ 0x296\n", at)) != std::string::npos; at++) refused++;
  ASSERT_EQ(refused, 50u);
  ASSERT_NE(messages.find("Boom!"), std::string::npos);
  const std::string sound = ReadFile(Path("plain.raw"));
  ASSERT_FALSE(sound.empty());

  // Redirected into a file: "-o /dev/stdout" and the file's own name.
  for (const std::string& name : {std::string("/dev/stdout"), dir_ + "/.stdout"}) {
    Result r = Quavox({"-r", RefusedWrites, "-o", name, "-time", "10", "-fast"});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_EQ(r.output, sound) << name;
    EXPECT_EQ(r.errors, messages) << name;
  }

  // Through a pipe, raw and WAV, offline and live.
  for (const std::string& options : {std::string("-fast"), std::string("-dev null"), std::string("-wav -fast")}) {
    const std::string command = "exec " + Player + " -r " + RefusedWrites + " -o /dev/stdout -time 10 " + options +
                                " | cat > piped";
    Result r = testing_process::Run({"/bin/sh", "-c", command}, dir_, 60);
    EXPECT_EQ(r.exitCode, 0) << options;  // the pipeline's status is cat's
    std::string piped = ReadFile(Path("piped"));
    if (options.find("-wav") == std::string::npos) {
      EXPECT_EQ(piped, sound) << options;
    } else {
      // A header that cannot be revisited: the largest sizes, so that a
      // reader reads to the end.
      ASSERT_EQ(piped.size(), 48 + sound.size());
      EXPECT_EQ(piped.compare(0, 4, "RIFF"), 0);
      EXPECT_EQ(Le32(piped, 4), 0xFFFFFFFFu);
      EXPECT_EQ(Le32(piped, 44), 0xFFFFFFFFu);
      EXPECT_EQ(piped.substr(48), sound);
    }
    EXPECT_EQ(r.errors.rfind(messages.substr(0, messages.find("Illegal")), 0), 0u) << options << r.errors;
    EXPECT_NE(r.errors.find("Boom!"), std::string::npos) << options;
  }
}

bool BuiltWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

TEST_F(RunTest, RunningOutOfMemoryIsReported) {
  // The sanitizers reserve far more address space than any limit here allows.
  if (BuiltWithSanitizers()) GTEST_SKIP() << "address-space limits do not apply under sanitizers";
  // The largest buffers: a 2 MiB ring and a 1.5 MB render block at 192 kHz
  // stereo with "-l 2000". Raise the address-space limit step by step from
  // where the player cannot even load until the render succeeds: every run
  // in between must end with a message and exit code 1, never a crash.
  std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "m.wav", "-wav", "-s", "-sr", "192000",
                                   "-l", "2000", "-time", "1", "-fast"};
  bool blockRefused = false, succeeded = false;
  for (rlim_t limit = 4 << 20; limit < (64 << 20) && !succeeded; limit += 128 << 10) {
    Result r = testing_process::Run(args, dir_, 60, [](pid_t) {}, [&] {
      rlimit space{limit, limit};
      setrlimit(RLIMIT_AS, &space);
    });
    if (r.output.find("Loaded") == std::string::npos) continue;  // it did not get as far as starting
    SCOPED_TRACE(std::to_string(limit) + ": " + r.output);
    ASSERT_NE(r.exitCode, -1) << "ended by a signal";
    succeeded = r.exitCode == 0;
    if (succeeded) break;
    EXPECT_EQ(r.exitCode, 1);
    if (r.output.find("Error: Can't allocate the render buffer for offline output..\n") != std::string::npos) {
      blockRefused = true;
      // The recording so far, the header, is finished all the same.
      auto wav = ReadRecording(Path("m.wav"));
      ASSERT_TRUE(wav);
      EXPECT_TRUE(wav->samples.empty());
    } else {
      EXPECT_NE(r.output.find("Error: Can't allocate ringbuffer for disk output..\n"), std::string::npos);
    }
  }
  EXPECT_TRUE(succeeded);
  EXPECT_TRUE(blockRefused) << "no limit fell between the ring and the render block";
}

TEST_F(RunTest, ControlCharactersInNamesAreShownEscaped) {
  const std::string name = "tune\x1b]0;owned\x07\r.bin";
  fs::copy_file(SamplePlayer, Path(name));
  Result r = Quavox({"-r", name, "-o", "no/such\x1b[2J/out.raw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output,
            "Loaded 'tune\\x1B]0;owned\\x07\\x0D.bin'\nSize:\t\t$1000\nAddress:\t$F000\n"
            "Error: Can't open output file 'no/such\\x1B[2J/out.raw' for writing\n");
  EXPECT_EQ(r.errors, "quavox: no/such\\x1B[2J/out.raw: No such file or directory\n");
  Result missing = Quavox({"-r", "gone\x1b[31m.bin"});
  EXPECT_EQ(missing.output, "Error: Can't open source ROM file 'gone\\x1B[31m.bin'\n Loading failed\n");
}

bool HasSpinner(const std::string& output) {
  for (char c : std::string("|/-\\"))
    if (output.find(std::string(1, c) + "\r") != std::string::npos) return true;
  return false;
}

TEST_F(RunTest, KeyPressEndsALiveRun) {
  termios before{}, after{};
  std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "key.wav", "-wav", "-dev", "null"};
  std::chrono::steady_clock::time_point pressed;
  Result r = testing_process::RunOnTerminal(args, dir_, 30, [&](int master, pid_t) {
    // Long enough for the run to be in its wait loop, printing the spinner.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    pressed = std::chrono::steady_clock::now();
    ASSERT_EQ(write(master, "q", 1), 1);
  }, &before, &after);
  double latencyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_EQ(r.exitCode, 0);
  std::printf("key press to exit: %.0f ms\n", latencyMs);
  EXPECT_TRUE(HasSpinner(r.output)) << r.output;
  auto wav = ReadRecording(Path("key.wav"));
  ASSERT_TRUE(wav);
  EXPECT_GT(wav->samples.size(), 0u);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
}

TEST_F(RunTest, KeyWaitingAtStartupEndsTheRunBeforeAnySpinner) {
  termios before{}, after{};
  std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "early.wav", "-wav", "-dev", "null"};
  Result r = testing_process::RunOnTerminal(args, dir_, 30, [&](int master, pid_t) {
    ASSERT_EQ(write(master, "k", 1), 1);
  }, &before, &after);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(HasSpinner(r.output)) << r.output;
  EXPECT_TRUE(ReadRecording(Path("early.wav")));
  EXPECT_EQ(before.c_lflag, after.c_lflag);
}

TEST_F(RunTest, AnOfflineRenderOnATerminalEndsItsProgressLine) {
  std::vector<std::string> args = {Player, "-r", SamplePlayer, "-o", "t.wav", "-wav", "-time", "3", "-fast"};
  Result r = testing_process::RunOnTerminal(args, dir_, 30, [](int, pid_t) {});
  EXPECT_EQ(r.exitCode, 0);
  // The terminal turns each line end into CR LF; the last figure is 100 %.
  const size_t last = r.output.rfind("%\r");
  ASSERT_NE(last, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(last - 3), "100%\r\r\n") << r.output;
}

TEST(Spinner, FollowsTheProcessorClock) {
  const struct { int64_t cycleCount; char shown; } cases[] = {
      {0, '\\'}, {-1, '|'}, {-262144, '|'}, {-262145, '/'}, {-524289, '-'}, {-1048576, '\\'},
      {-1048577, '|'}, {-(int64_t{1} << 40), '\\'},
  };
  for (const auto& c : cases) EXPECT_EQ(SpinnerCharacter(c.cycleCount), c.shown) << c.cycleCount;
}

TEST_F(RunTest, RealRomsRenderWithoutLosingAFrame) {
  // Two programs written by others, kept beside the project, not in it.
  if (!fs::exists(TestRoms + "/tiatune-0.1.bin") || !fs::exists(TestRoms + "/wavetable.bin"))
    GTEST_SKIP() << "the shared test ROMs are not at " << TestRoms;
  // The chiptune: both voices move, and it never makes a refused write.
  auto start = std::chrono::steady_clock::now();
  Result tune = Quavox({"-r", TestRoms + "/tiatune-0.1.bin", "-o", "tune.wav", "-wav", "-s", "-time", "10", "-fast"});
  EXPECT_EQ(tune.exitCode, 0);
  EXPECT_EQ(tune.output.find("Illegal write"), std::string::npos);
  auto wav = ReadRecording(Path("tune.wav"));
  ASSERT_TRUE(wav);
  ASSERT_EQ(wav->samples.size(), 10u * 62880 * 2);
  // Each voice is a pulse wave on its own register: count its level changes.
  size_t leftChanges = 0, rightChanges = 0;
  for (size_t i = 2; i < wav->samples.size(); i += 2) {
    leftChanges += wav->samples[i] != wav->samples[i - 2];
    rightChanges += wav->samples[i + 1] != wav->samples[i - 1];
  }
  EXPECT_GT(leftChanges, 100u);
  EXPECT_GT(rightChanges, 100u);
  double tuneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The wavetable program floods the output with refused timer writes; every
  // frame still reaches the file.
  start = std::chrono::steady_clock::now();
  Result flood = Quavox({"-r", TestRoms + "/wavetable.bin", "-o", "flood.raw", "-time", "10", "-fast"});
  double floodSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(flood.exitCode, 0);
  size_t refused = 0;
  for (size_t at = 0; (at = flood.output.find("Illegal write @ 0x296\n", at)) != std::string::npos; at++) refused++;
  EXPECT_GT(refused, 10000u);
  EXPECT_EQ(fs::file_size(Path("flood.raw")), 10u * 62880 * 2);
  std::printf("10 s of console time: tiatune %.2f s, wavetable %.2f s with %zu refused-write lines\n",
              tuneSeconds, floodSeconds, refused);
}

}  // namespace
