#include "settings.h"

#include <cstddef>

SettingsRecord Settings;
int32_t CyclesPerSample;
int32_t CycleRemainder;
int32_t Amplitude;

void DeriveSettings(int32_t cpuCyclesPerSecond) {
  CyclesPerSample = cpuCyclesPerSecond / Settings.SampleRate;
  CycleRemainder = Settings.ExactPitch ? cpuCyclesPerSecond % Settings.SampleRate : 0;
  Amplitude = static_cast<int32_t>(Settings.Volume * (Settings.Stereo ? 4095.0 : 2047.0));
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
