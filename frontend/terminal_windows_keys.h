// The console window's rule for what counts as a key press (terminal_windows.cpp),
// open to its test.
#pragma once
#include <windows.h>

// A key press counts when a key goes down and yields a character or has an
// extended key code (the function keys, the cursor and editing keys).
// Releases, a modifier alone (Shift, Ctrl, Alt), mouse, focus, menu and
// window events do not.
bool IsKeyPress(const INPUT_RECORD& record);
