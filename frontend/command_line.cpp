#include "command_line.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool HelpRequested;

// Only A to Z fold: no locale rules, so "-SR" matches and nothing else does.
static bool SameOption(const std::string& argument, const char* option) {
  size_t length = std::strlen(option);
  if (argument.size() != length) return false;
  for (size_t i = 0; i < length; i++) {
    char c = argument[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != option[i]) return false;
  }
  return true;
}

static bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, an optional sign, then the digits up to the first non-digit; no
// digits give 0. Digits beyond the signed 32-bit range saturate at its bounds.
static int32_t IntegerValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) i++;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); i++) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) magnitude = int64_t{INT32_MAX} + 1;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// The longest prefix of the form [sign] digits [. digits] [e [sign] digits],
// with at least one digit before the exponent; anything else gives 0.0. The
// prefix is scanned here so that words such as "inf" or "nan", or hexadecimal
// floats, which the C library would accept, count as no number.
static double DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) i++;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) i++, digits++;
  if (i < text.size() && text[i] == '.') {
    i++;
    while (i < text.size() && IsDigit(text[i])) i++, digits++;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) j++;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) j++;
      i = j;
    }
  }
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

// A whole number of loops, nothing around it, from 1 to MaxLoops.
static bool LoopsValue(const std::string& text, int32_t& loops) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  loops = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return loops >= 1 && loops <= MaxLoops;
}

// Seconds as digits with an optional fraction, nothing around them, above 0
// and at most MaxFadeSeconds.
static bool FadeValue(const std::string& text, double& seconds) {
  size_t i = 0, digits = 0;
  while (i < text.size() && IsDigit(text[i])) i++, digits++;
  if (i < text.size() && text[i] == '.') {
    i++;
    while (i < text.size() && IsDigit(text[i])) i++, digits++;
  }
  if (digits == 0 || i != text.size() || text.size() > 16) return false;
  seconds = std::strtod(text.c_str(), nullptr);
  return seconds > 0 && seconds <= MaxFadeSeconds;
}

static int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

bool ParseCommandLine(const std::vector<std::string>& arguments) {
  Settings = SettingsRecord{};
  HelpRequested = false;

  for (size_t i = 0; i < arguments.size(); i++) {
    const std::string& argument = arguments[i];
    // A value is the next argument, which is still visited in its own turn.
    const std::string* value = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;

    if (SameOption(argument, "-r")) {
      if (value) Settings.RomPath = *value;
    } else if (SameOption(argument, "-o")) {
      if (value) Settings.OutputPath = *value;
    } else if (SameOption(argument, "-sr")) {
      if (value) {
        Settings.SampleRate = Clamp(IntegerValue(*value), 1000, 192000);
        Settings.SampleRateGiven = true;
      }
    } else if (SameOption(argument, "-v")) {
      if (value) {
        double volume = DecimalValue(*value);
        if (volume < 0.0) volume = 0.0;
        if (volume > 1.0) volume = 1.0;
        Settings.Volume = volume;
      }
    } else if (SameOption(argument, "-l")) {
      if (value) Settings.LatencyMs = Clamp(IntegerValue(*value), 10, 2000);
    } else if (SameOption(argument, "-s")) {
      Settings.Stereo = true;
    } else if (SameOption(argument, "-wav")) {
      Settings.WavOutput = true;
    } else if (SameOption(argument, "-tia")) {
      Settings.TiaSound = true;
    } else if (SameOption(argument, "-time")) {
      if (value) Settings.TimedRunSeconds = Clamp(IntegerValue(*value), 1, INT32_MAX);
    } else if (SameOption(argument, "-dev")) {
      if (value) Settings.DeviceName = *value;
    } else if (SameOption(argument, "-fast")) {
      Settings.FastRender = true;
    } else if (SameOption(argument, "-exact")) {
      Settings.ExactPitch = true;
    } else if (SameOption(argument, "-bs")) {
      // The last name given counts, known or not; startup refuses an
      // unknown one, since parsing prints nothing.
      if (value) {
        BankScheme scheme;
        if (SchemeOfName(value->c_str(), scheme)) {
          Settings.Scheme = scheme;
          Settings.UnknownScheme.reset();
        } else {
          Settings.Scheme.reset();
          Settings.UnknownScheme = *value;
        }
      }
    } else if (SameOption(argument, "-mix")) {
      // As with "-bs": the last name counts, and startup refuses an unknown
      // one.
      if (value) {
        ChannelMix mix;
        if (MixOfName(value->c_str(), mix)) {
          Settings.Mix = mix;
          Settings.UnknownMix.reset();
        } else {
          Settings.Mix.reset();
          Settings.UnknownMix = *value;
        }
      }
    } else if (SameOption(argument, "-tv")) {
      // As "-bs": the last name counts, and startup refuses an unknown one.
      if (value) {
        TvOption option;
        if (TvOptionOfName(value->c_str(), option)) {
          Settings.Tv = option;
          Settings.UnknownTv.reset();
        } else {
          Settings.Tv.reset();
          Settings.UnknownTv = *value;
        }
      }
    } else if (SameOption(argument, "-log")) {
      if (value) Settings.LogPath = *value;
    } else if (SameOption(argument, "-notes")) {
      if (value) Settings.NotesPath = *value;
    } else if (SameOption(argument, "-loops")) {
      // As "-bs": the last value counts, and startup refuses a bad one.
      if (value) {
        Settings.BadLoops.reset();
        if (!LoopsValue(*value, Settings.Loops)) {
          Settings.Loops = 0;
          Settings.BadLoops = *value;
        }
      }
    } else if (SameOption(argument, "-fade")) {
      if (value) {
        Settings.BadFade.reset();
        if (!FadeValue(*value, Settings.FadeSeconds)) {
          Settings.FadeSeconds = 0;
          Settings.BadFade = *value;
        }
      }
    } else if (SameOption(argument, "-press")) {
      // The last list counts; startup reads it and refuses what is wrong
      // in it, since parsing prints nothing.
      if (value) Settings.Press = *value;
    } else if (SameOption(argument, "-h") || SameOption(argument, "-help") ||
               SameOption(argument, "-?") || SameOption(argument, "--?") ||
               SameOption(argument, "--help")) {
      HelpRequested = true;
    }
  }
  DeriveSettings(CpuCyclesPerSecond);
  return HelpRequested;
}

void PrintHelp(bool helpRequested) {
  static const char Banner[] = "QUAVOX - Version 0.1 - Built Aug  2 2003 10:36:26";
  std::printf("\n%s\n", Banner);
  for (size_t i = 0; i < sizeof Banner - 1; i++) std::putchar('-');
  std::fputs("\n"
             "Command line help\n"
             "\n\t-r <filename>   ROM image to load and execute\n"
             // "[output.raw]" is the help as it has always read, and its test
             // holds it so; the run's own default is DefaultRecordingPath.
             "\t-o <filename>   Output sound file to record to [output.raw]\n"
             "\t-sr <rate>      SampleRate                     (62880)\t{ 1000.0 , 192000.0 }\n"
             "\t-v <volume>     Volume setting                 (0.5)\t{ 0.0 , 1.0 }\n"
             "\t-l <ms>         DirectSound Latency            (100.0)\t{ 10 , 2000 }\n"
             "\t-s              Stereo Mode                    (OFF)\n"
             "\t-wav            Write .wav output type         (OFF)\n"
             "\t-tia            Emulate full TIA sounds        (OFF)\n"
             "\t-time <seconds> Time to run before exiting     (OFF)\t{ 1 , INF }\n"
             "\t-dev <name>     Audio output device            (default)\t{ null , " QUAVOX_DEVICE_KIND " }\n"
             "\t-fast           Render offline, needs -time    (OFF)\n"
             "\t-exact          Exact pitch at any sample rate (OFF)\n"
             "\t-bs <scheme>    Cartridge scheme under -tia    (auto)\n"
             "\t-mix <name>     Channel mix: linear, console   (auto)\n"
             "\t-tv <system>    TV system: ntsc, pal           (auto)\n"
             "\t-loops <n>      End after the song's n-th loop (OFF)\n"
             "\t-fade <seconds> Fade out over the last seconds (OFF)\n"
             "\t-log <filename> Log of audio register writes   (OFF)\n"
             "\t-notes <file>   Notes the channels play (CSV)  (OFF)\n"
             "\t-press <events> Input: fire@2.5,reset@0.1,...  (OFF)\n",
             stdout);
  std::fputs(helpRequested ? "\t-h              You know this one ;)\n"
                           : "\t-h              Show command line help\n",
             stdout);
}
