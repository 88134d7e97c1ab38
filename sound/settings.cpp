#include "settings.h"

#include <cstddef>

SettingsRecord Settings;
int32_t CyclesPerSample;
int32_t CycleRemainder;
int32_t Amplitude;
int16_t LevelSamples[LevelSampleCount];

namespace {

const char* const MixNames[ChannelMixCount] = {"linear", "console"};

// Only A to Z fold, as in the option names.
bool SameName(const char* name, const char* lowerCase) {
  for (; *name && *lowerCase; name++, lowerCase++) {
    const char c = *name >= 'A' && *name <= 'Z' ? char(*name - 'A' + 'a') : *name;
    if (c != *lowerCase) return false;
  }
  return *name == *lowerCase;
}

// n / d to the nearest integer, halves away from zero; d > 0. The curve is
// worked out in integers so that its halves, of which there are many, fall
// one way whatever the floating-point rounding of its terms.
int32_t RoundedQuotient(int32_t n, int32_t d) {
  const int32_t magnitude = ((n < 0 ? -n : n) * 2 + d) / (2 * d);
  return n < 0 ? -magnitude : magnitude;
}

}  // namespace

const char* MixName(ChannelMix mix) { return MixNames[int(mix)]; }

bool MixOfName(const char* name, ChannelMix& mix) {
  for (int i = 0; i < ChannelMixCount; i++) {
    if (SameName(name, MixNames[i])) {
      mix = ChannelMix(i);
      return true;
    }
  }
  return false;
}

void DeriveSettings(int32_t cpuCyclesPerSecond) {
  CyclesPerSample = cpuCyclesPerSecond / Settings.SampleRate;
  CycleRemainder = Settings.ExactPitch ? cpuCyclesPerSecond % Settings.SampleRate : 0;
  Amplitude = static_cast<int32_t>(Settings.Volume * (Settings.Stereo ? 4095.0 : 2047.0));

  const ChannelMix mix = Settings.Mix.value_or(Settings.TiaSound ? ChannelMix::Console : ChannelMix::Linear);
  const bool linear = mix == ChannelMix::Linear;
  for (int32_t level = 0; level < LevelSampleCount; level++) {
    int32_t sample;
    if (Settings.Stereo) {
      // Offset 8, not 7.5: a channel spans -8..+7 steps of Amplitude. The
      // console's 15 x 3L / (30 + L) - 8 is (37L - 240) / (30 + L). Past 15
      // the levels are unused.
      sample = level > 15 ? 0
               : linear   ? Amplitude * (level - 8)
                          : RoundedQuotient(Amplitude * (37 * level - 240), 30 + level);
    } else {
      // Console: 30 x 2s / (30 + s) - 15 = 45 (s - 10) / (30 + s).
      sample = linear ? Amplitude * (level - 15) : RoundedQuotient(Amplitude * 45 * (level - 10), 30 + level);
    }
    LevelSamples[level] = static_cast<int16_t>(sample);
  }
}

// Only A to Z fold, as in the options' own names.
bool TvOptionOfName(const char* name, TvOption& option) {
  static const struct {
    const char* name;
    TvOption option;
  } Names[] = {{"auto", TvOption::Auto}, {"ntsc", TvOption::Ntsc}, {"pal", TvOption::Pal}};
  for (const auto& known : Names) {
    size_t i = 0;
    for (; known.name[i] && name[i]; i++) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != known.name[i]) break;
    }
    if (!known.name[i] && !name[i]) {
      option = known.option;
      return true;
    }
  }
  return false;
}
