#include "settings.h"

SettingsRecord Settings;
int32_t CyclesPerSample;
int32_t CycleRemainder;
int32_t Amplitude;

void DeriveSettings(int32_t cpuCyclesPerSecond) {
  CyclesPerSample = cpuCyclesPerSecond / Settings.SampleRate;
  CycleRemainder = Settings.ExactPitch ? cpuCyclesPerSecond % Settings.SampleRate : 0;
  Amplitude = static_cast<int32_t>(Settings.Volume * (Settings.Stereo ? 4095.0 : 2047.0));
}
