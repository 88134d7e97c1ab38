#include "settings.h"

SettingsRecord Settings;
int32_t CyclesPerSample = 19;
int32_t CycleRemainder = 0;
int32_t Amplitude;

void ComputeAmplitude() {
  Amplitude = static_cast<int32_t>(Settings.Volume * (Settings.Stereo ? 4095.0 : 2047.0));
}
