#include "song_end.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "frame_watch.h"
#include "settings.h"

bool SongEndWatched = false;
int64_t SongEndFrame = INT64_MAX;
int64_t SongBoundFrame = INT64_MAX;
int64_t FadeFrames = 0;
int64_t FadeFrom = INT64_MAX;
int64_t FadeLength = 0;
bool LoopSearchEnded = false;

// Frame n is due at ceil(n x K / rate) cycles, K = CyclesPerSample x rate +
// CycleRemainder (sound.h): those before E cycles are n <= (E - 1) x rate / K.
int64_t FramesBeforeCycle(int64_t elapsed) {
  if (elapsed <= 0) return 0;
  const int64_t rate = Settings.SampleRate;
  const int64_t k = int64_t{CyclesPerSample} * rate + CycleRemainder;
  return (elapsed - 1) * rate / k + 1;
}

static void EndAt(int64_t end, int64_t delivered) {
  SongEndFrame = end;
  FadeFrom = std::max(end - FadeFrames, std::min(delivered, end));
  FadeLength = end - FadeFrom;
}

void StartSongEnd() {
  SongEndWatched = Settings.Loops > 0 || Settings.FadeSeconds > 0;
  SongEndFrame = INT64_MAX;
  FadeFrom = INT64_MAX;
  FadeLength = 0;
  LoopSearchEnded = false;
  FadeFrames = std::llround(Settings.FadeSeconds * Settings.SampleRate);
  SongBoundFrame = Settings.TimedRunSeconds > 0 ? int64_t{Settings.TimedRunSeconds} * Settings.SampleRate : INT64_MAX;
  if (Settings.Loops > 0) {
    SongBoundFrame = std::min(SongBoundFrame, int64_t{LoopSearchSeconds} * Settings.SampleRate);
  } else if (SongBoundFrame != INT64_MAX) {
    EndAt(SongBoundFrame, 0);
  }
}

void SettleSongEnd(int64_t rendered, int64_t delivered) {
  if (SongEndFrame != INT64_MAX) return;
  if (Settings.Loops > 0 && LoopFound.load(std::memory_order_acquire)) {
    const int64_t end = FramesBeforeCycle(Loop.StartCycle + Settings.Loops * Loop.LengthCycles);
    const int64_t timed = Settings.TimedRunSeconds > 0 ? int64_t{Settings.TimedRunSeconds} * Settings.SampleRate : INT64_MAX;
    // The search's limit bounded the search alone: the loops may run past it.
    SongBoundFrame = timed;
    EndAt(std::min(end, timed), delivered);
  } else if (rendered >= SongBoundFrame) {
    LoopSearchEnded = Settings.Loops > 0 &&
                      (Settings.TimedRunSeconds == 0 || Settings.TimedRunSeconds > LoopSearchSeconds);
    // Nothing more can be found: the watch's table is given up at once.
    FrameWatchOn = false;
    NextTvFrameWatch = INT64_MIN;
    EndAt(SongBoundFrame, delivered);
  }
}

void FadeSongFrames(int16_t* out, int64_t first, int64_t count, int32_t channels) {
  if (FadeLength <= 0) return;
  const int64_t from = std::max(first, FadeFrom);
  const int64_t to = std::min(first + count, SongEndFrame);
  for (int64_t n = from; n < to; n++) {
    const int64_t gain = SongEndFrame - 1 - n;
    int16_t* frame = out + (n - first) * channels;
    for (int32_t c = 0; c < channels; c++) frame[c] = int16_t(frame[c] * gain / FadeLength);
  }
}
