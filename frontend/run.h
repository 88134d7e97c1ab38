// The run: startup in its fixed order, the wait loop with its spinner, and the
// shutdown in its fixed order, all on the main thread.
//
// A run is single-shot: one ROM, then the process ends. Live runs are paced by
// the audio device and end on a key press, a stop request (terminal.h) or the
// end of a timed run; offline runs ("-fast") render a timed run straight into
// the file as fast as the machine allows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Returns the process's exit code.
int RunQuavox(const std::vector<std::string>& arguments);

// The spinner character for a value of the processor clock.
char SpinnerCharacter(int64_t cycleCount);
