// The settings of the run: the command line's values and the values derived
// from them. They sit here, below every layer that reads them; the front end
// parses the command line into them (frontend/command_line.h).
//
// Every derived value is worked out in one place, DeriveSettings, from the
// parsed values and the console's clock: the parser calls it, startup calls
// it again with the clock of the machine it runs, and the tests call it. No
// other code sets a derived value or keeps a copy of one.
//
// Writer: the main thread, while parsing and during startup, before any other
// thread exists. Afterwards they are read-only, by every thread: the sample
// generator reads Stereo, SampleRate, CyclesPerSample, CycleRemainder and
// LevelSamples on the rendering thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cartridge.h"
#include "tv_system.h"

// What "-tv" asks for: the system the program's frames say, or one forced.
enum class TvOption : uint8_t { Auto, Ntsc, Pal };
// The option of a name ("auto", "ntsc", "pal", in any case), or false.
bool TvOptionOfName(const char* name, TvOption& option);

// How the two channels' levels become a sample ("-mix"). Linear is the
// minimal machine's DAC: each step of either level is the same step of the
// output. Console is the curve of the console's resistor network, where the
// channels load each other: one channel at full volume is two thirds as loud
// as both together, not half.
enum class ChannelMix { Linear, Console };
constexpr int ChannelMixCount = 2;
// "linear", "console": the names "-mix" takes, in any letter case.
const char* MixName(ChannelMix mix);
bool MixOfName(const char* name, ChannelMix& mix);

constexpr int32_t MaxLoops = 1000;
constexpr int32_t MaxFadeSeconds = 60;

struct SettingsRecord {
  std::optional<std::string> RomPath;     // "-r"; present once it took a value, even ""
  std::optional<std::string> OutputPath;  // "-o"
  int32_t SampleRate = 62880;             // "-sr", 1000..192000 Hz
  bool SampleRateGiven = false;           // "-sr" took a value: PAL's own default does not apply
  double Volume = 0.5;                    // "-v", 0.0..1.0
  int32_t LatencyMs = 100;                // "-l", 10..2000
  bool Stereo = false;                    // "-s"
  bool WavOutput = false;                 // "-wav"
  bool TiaSound = false;                  // "-tia"
  int32_t TimedRunSeconds = 0;            // "-time", 1 and up once given; 0: no timed run
  std::optional<std::string> DeviceName;  // "-dev": live output device; absent: the default
  bool FastRender = false;                // "-fast": render offline, needs -time
  bool ExactPitch = false;                // "-exact": sample times at the exact fraction of a cycle
  std::optional<BankScheme> Scheme;       // "-bs": the cartridge's scheme under -tia; absent: recognised
  std::optional<std::string> UnknownScheme;  // "-bs" with a name no scheme has, refused at startup
  std::optional<ChannelMix> Mix;          // "-mix"; absent: Console under -tia, Linear otherwise
  std::optional<std::string> UnknownMix;  // "-mix" with a name no mix has, refused at startup
  std::optional<TvOption> Tv;             // "-tv": the TV system under -tia; absent: as "auto"
  std::optional<std::string> UnknownTv;   // "-tv" with a name no system has, refused at startup
  std::optional<std::string> LogPath;     // "-log": the audio register writes as CSV
  std::optional<std::string> NotesPath;   // "-notes": the notes the channels play as CSV (-tia)
  int32_t Loops = 0;                      // "-loops": end after the song's n-th loop; 0: off
  std::optional<std::string> BadLoops;    // "-loops" with no whole number from 1 to MaxLoops, refused at startup
  double FadeSeconds = 0;                 // "-fade": seconds of fade at the end; 0: off
  std::optional<std::string> BadFade;     // "-fade" with no number above 0 and up to MaxFadeSeconds, refused
  std::optional<std::string> Press;       // "-press": the input events as given, read and refused at startup

  int32_t Channels() const { return Stereo ? 2 : 1; }
  // The file the run records into: "-o", or else DefaultRecordingPath in the
  // current directory.
  static constexpr const char* DefaultRecordingPath = "out.raw";
  const char* RecordingPath() const { return OutputPath ? OutputPath->c_str() : DefaultRecordingPath; }
};

// The console's clock: 76 cycles x 262 lines x 60 frames, NTSC's. Under
// "-tia" a PAL program runs at PAL's (tv_system.h).
constexpr int32_t CpuCyclesPerSecond = 1194720;
static_assert(CpuCyclesPerSecond == CyclesPerSecondOf(TvSystem::Ntsc));

// The rate of 19 cycles a sample, the default "-sr" at NTSC's clock; at
// PAL's it is 62,400 Hz, the default there.
constexpr int32_t DefaultCyclesPerSample = 19;
constexpr int32_t DefaultSampleRate(int32_t cpuCyclesPerSecond) { return cpuCyclesPerSecond / DefaultCyclesPerSample; }

extern SettingsRecord Settings;

// The derived values, 0 until the first DeriveSettings.
// The clock / SampleRate, integer division; 19 at the default rate.
extern int32_t CyclesPerSample;
// What that division leaves, when "-exact" is given; 0 otherwise, so that
// sample times are whole multiples of CyclesPerSample as the design has them.
extern int32_t CycleRemainder;
// Volume x 4095.0 in stereo, x 2047.0 in mono, truncated toward zero.
extern int32_t Amplitude;
// The sample for each level, in the run's mix: in mono for the sum of both
// channels' levels (0..30), in stereo for one channel's level (0..15, the
// rest unused). Both mixes span the same range, so "-v" means the same in
// each: mono Amplitude x -15 .. +15, stereo Amplitude x -8 .. +7.
//   linear:  mono Amplitude x (s - 15),  stereo Amplitude x (L - 8)
//   console: mono Amplitude x (30 x 2s / (30 + s) - 15),
//            stereo Amplitude x (15 x 3L / (30 + L) - 8),
//            rounded to the nearest integer, halves away from zero
constexpr int LevelSampleCount = 31;
extern int16_t LevelSamples[LevelSampleCount];

// Sets every derived value from Settings and the console's clock, in cycles
// a second.
void DeriveSettings(int32_t cpuCyclesPerSecond);
