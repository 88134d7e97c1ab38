// The controlling terminal, as the run's key poll uses it.
//
// For the length of a run the terminal is put into non-canonical mode without
// echo, so that a single key press is visible at once; signals (Ctrl-C) stay
// on. RestoreTerminal puts back the settings found at the start and is safe to
// call more than once, from any way out. Without a controlling terminal (no
// /dev/tty, standard input closed, a service) KeyPending never reports a key.
#pragma once

void OpenTerminal();
// True when a key press waits in the terminal's input; the key stays there.
bool KeyPending();
void RestoreTerminal();
