#include "fake_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "output.h"
#include "output_internal.h"
#include "settings.h"

int64_t FakeSamplesRendered = 0;
int64_t FakeFatalAtFrame = -1;
double FakeToneHz = 0;
int32_t FakeToneRate = 0;
void (*FakeRenderHook)() = nullptr;

// A hash of the index: no period that a buffer length could hide.
int16_t FakeSample(int64_t index) {
  uint64_t x = static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<int16_t>(x >> 48);
}

static int32_t FakeRenderSamples(int32_t frames, int16_t* out);
static int64_t FakeFramesRendered();

void ResetFakeRender() {
  FakeSamplesRendered = 0;
  FakeFatalAtFrame = -1;
  FakeToneHz = 0;
  FakeToneRate = 0;
  FakeRenderHook = nullptr;
  OutputSeam.RenderSamples = FakeRenderSamples;
  OutputSeam.FramesRendered = FakeFramesRendered;
  Settings.Stereo = false;
}

int32_t RunChannels(int32_t channels) {
  Settings.Stereo = channels == 2;
  return channels;
}

static int32_t FakeRenderSamples(int32_t frames, int16_t* out) {
  if (frames <= 0) return 0;
  if (FakeRenderHook) FakeRenderHook();
  const int64_t channels = Settings.Channels();
  for (int64_t i = 0; i < frames * channels; ++i) {
    if (FakeFatalAtFrame >= 0 && FakeSamplesRendered / channels == FakeFatalAtFrame) {
      DeliverPartialRender();
      throw FakeFatalEnd{};
    }
    if (FakeToneHz > 0) {
      const double t = static_cast<double>(FakeSamplesRendered / channels) / FakeToneRate;
      out[i] = static_cast<int16_t>(8192 * std::sin(2 * std::numbers::pi * FakeToneHz * t));
      FakeSamplesRendered++;
    } else {
      out[i] = FakeSample(FakeSamplesRendered++);
    }
  }
  return frames;
}

static int64_t FakeFramesRendered() { return FakeSamplesRendered / Settings.Channels(); }
