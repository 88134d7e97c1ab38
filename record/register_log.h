// The disk path's side of the audio register log (console/audio_write_log.h):
// the records the buses queued, formatted into two CSV files.
//
// "-log FILE": cycle,seconds,frame,line,register,value, one row for each
// write to AUDC0, AUDC1, AUDF0, AUDF1, AUDV0 or AUDV1, in order. `cycle` is
// the write's cycle from power-on (the end of its instruction), `seconds`
// that cycle in the run's clock with six decimals, `register` the name and
// `value` the byte as written, in decimal. Frames are counted from the
// VSYNC starts: until the program's first one, whole frames of the TV
// system from power-on (its lines a frame, 76 cycles a line); the first
// start opens the frame after the one it falls in, each later start the
// next, and `line` counts whole lines of 76 cycles since the last start.
//
// "-notes FILE": seconds,channel,duration,audc,audf,audv,hz,note,cents, one
// row for each note a channel plays (TrackNotes, register_log.cpp), in the
// order they start: `seconds` its start, `duration` its length (both with
// six decimals), audc, audf and audv (the loudest it reached) as the
// channel keeps them, `hz` its fundamental (two decimals), `note` the
// nearest equal-tempered note and `cents` the distance to it (rounded). The
// times are the writes', as in the writes' log; AUDC and AUDF are heard
// from the next audio tick on (tia_audio.h). A note still sounding at the
// end of the recording ends there.
//
// Threads: the main thread opens the files at startup, before the render
// starts, and finishes them after it ends (the disk stream thread joined).
// In between only the disk path drains the queue into them: the disk stream
// thread in a live run (ring.cpp), the main thread under "-fast".
#pragma once
#include <cstdint>

enum class RegisterLogKind { Writes, Notes };

// Opens the file for one of the logs, created or emptied, unless it is the
// ROM image (keepPath, by identity), the recording (opened first) or the
// other log, whatever the name: false, with RegisterLogOpenError saying why.
// A device that any number of outputs may share (/dev/null) is never
// refused for that.
bool OpenRegisterLog(RegisterLogKind kind, const char* path, const char* keepPath);
const char* RegisterLogOpenError();
bool RegisterLogsOpen();

// The run's clock and the lines of its TV system's frame, for the times and
// the frames; set before the render starts.
void SetRegisterLogClock(int32_t cyclesPerSecond, int32_t linesPerFrame);

// The disk path: formats every record queued so far into the open logs.
// After a failed write of a log nothing more reaches that file; the records
// are still taken, so the render never waits for a file that is gone.
void DrainRegisterLogs();
// The first failed write of a log prints "Error: Writing log file '%s'
// failed: %s" and sets this; the run then ends with exit code 1. What
// reached the file before stays there.
extern bool RegisterLogFailed;

// The end of the run, on the thread that finishes the recording: the last
// records drained, the notes still sounding ended at `endCycle` (the
// recording's end), the files flushed and closed, the queue freed.
void FinishRegisterLogs(int64_t endCycle);

// --- For the tests and the notes' file ------------------------------------
// The nearest equal-tempered note to `hz` (A4 = 440 Hz), named as "C#4",
// and the distance to it in cents, rounded.
struct NearestNote {
  char Name[24];
  int Cents;
};
NearestNote NoteOf(double hz);
// A tone's fundamental in mode `audc` with divider `audf` at the audio
// clock of `cyclesPerSecond` (two ticks a 76-cycle line); 0 for the DAC
// modes, whose waveform bit never changes.
double ToneHz(uint8_t audc, uint8_t audf, int32_t cyclesPerSecond);
// A channel's writes that change its registers within this many cycles (a
// line) of a note's start belong to that start.
constexpr int64_t NoteSettlingCycles = 76;
// AUDV changes of a channel closer together than this many cycles (16 lines)
// are a sample stream, not a note's envelope.
constexpr int64_t SampleStreamCycles = 16 * 76;
