// The fatal end of a run: the one way out of the process from inside a run.
//
// Who calls it. Two faults end a run at once, each met on the thread that
// renders (the timing thread, or the main thread when rendering offline): an
// opcode without an implementation (the core's OnBadOpcode) and a failed
// signal of the ring's event (the timing thread). The thread prints its own
// message first, then calls EndProcessFatally, which does not return.
//
// What it finishes. It runs the completion that startup installed, at most
// once: the front end's completion puts the frames already rendered into the
// recording, stops the disk stream thread, finishes the WAV header, closes the
// file and restores the terminal. A second fatal end while the first one
// completes (another thread meeting a fault meanwhile) skips the completion.
//
// What it waits for. Only for the disk stream thread's last drain, and for at
// most FatalEndDiskWaitMs: the disk may be the very thing that hangs (a full
// pipe, a stalled network file system). When the thread does not end in time
// the file is left as it stands, and the process ends all the same.
//
// How it ends. Standard output is flushed, then _Exit(1): the other threads
// may still be running, so no destructors and no exit handlers run under them.
// Nothing waits for the rendering thread, which is the caller: the main thread
// is in its wait loop or in the join of the timing thread, and needs nothing
// that the caller holds.
#pragma once

constexpr int FatalEndDiskWaitMs = 1000;

// Installed by startup before any thread starts; none: nothing to complete.
void SetFatalEndCompletion(void (*completion)());
[[noreturn]] void EndProcessFatally();
