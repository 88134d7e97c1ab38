// "-press": the list of input events as the user writes it, read into the
// presses the console's inputs are scheduled from (console_inputs.h).
//
//   EVENTS = EVENT { "," EVENT }
//   EVENT  = NAME "@" SECONDS [ "+" HOLD ]
//
// NAME is one of the inputs' names, in any letter case; SECONDS and HOLD are
// plain decimal numbers (digits, with a fraction after a point or not: no
// sign, no exponent, nothing after them), SECONDS from power-on in the run's
// TV system, HOLD how long a held input stays pressed: more than 0, and
// DefaultHold where it is left out. The switches that toggle take no hold.
#pragma once
#include <string>
#include <vector>

#include "console_inputs.h"

constexpr double DefaultHold = 0.1;

// The presses of `list`, in the order given; or, where the list is wrong, an
// empty list and what is wrong with it, as a phrase that names the faulty
// event (printable: a control character is shown as \xHH).
std::vector<InputPress> ReadPresses(const std::string& list, std::string& wrong);

// Where a run ends at `endSeconds` (its "-time"; 0: no end known), the first
// of `presses`, read from `list`, that starts at or past the end, as a phrase
// that says so; empty when there is none. A hold that runs past the end is
// cut short by it.
std::string LatePress(const std::string& list, const std::vector<InputPress>& presses, int32_t endSeconds);
