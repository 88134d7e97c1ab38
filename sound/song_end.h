// Where a run ends and how it fades ("-loops", "-fade", "-time"), in frames
// of the recording, for the offline render and the timing thread alike.
//
// With "-loops N" the end is known only once the loop watch has found the
// loop (frame_watch.h): the loop's start plus N whole loops, or "-time" where
// that comes first. Without a loop within LoopSearchSeconds of console time
// the run ends there. A fade ramps the last FadeFrames frames down to 0 on
// the linear scale of amplitude, the run's last frame silent: frame n of
// the fade is multiplied by (end - 1 - n) / its length, truncated toward 0,
// so every build renders the same bytes.
//
// Written on the main thread at startup (StartSongEnd), then only by the
// thread that renders (SettleSongEnd), which alone reads them.
#pragma once
#include <cstdint>

// The search's limit: 30 minutes of console time.
constexpr int32_t LoopSearchSeconds = 30 * 60;

// Whether anything here applies: "-loops" or "-fade". Without either the
// renders are delivered as they come and none of this is asked.
extern bool SongEndWatched;
// The frame before which the run ends; INT64_MAX while it is not known.
extern int64_t SongEndFrame;
// The frames the end may lie at most: "-time"'s, or with "-loops" until the
// loop is found the search's limit, whichever is less; INT64_MAX for
// neither.
extern int64_t SongBoundFrame;
// The fade's frames as asked, and where it begins and its length once the
// end is known (it is shorter where the end was learnt too late for the
// whole fade: live, see the README).
extern int64_t FadeFrames;
extern int64_t FadeFrom;
extern int64_t FadeLength;
// The run ended at the search's limit, no loop found.
extern bool LoopSearchEnded;

// From Settings, after DeriveSettings.
void StartSongEnd();
// After the frames before `rendered` exist, those before `delivered` gone
// beyond any fade: settles the end if it can be known now.
void SettleSongEnd(int64_t rendered, int64_t delivered);
// Applies the fade to `count` frames from frame `first`, channels interleaved.
void FadeSongFrames(int16_t* out, int64_t first, int64_t count, int32_t channels);
// The frames due before `elapsed` cycles since the reset, by the sample
// clock of the run (sound.h).
int64_t FramesBeforeCycle(int64_t elapsed);
