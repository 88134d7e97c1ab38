// The C runtime's descriptor calls that the move of standard output needs
// (standard_output.cpp), in each platform's spelling: dup, dup2 and close on
// Linux (terminal_posix.cpp), _dup, _dup2 and _close on Windows
// (terminal_windows.cpp). Descriptors 1 and 2 are standard output and
// standard error on both.
#pragma once

constexpr int StandardOutputFd = 1;
constexpr int StandardErrorFd = 2;

int DuplicateDescriptor(int fd);      // a new descriptor for the same file, or -1
bool MoveDescriptor(int from, int to);  // to becomes another name of from's file
void CloseDescriptor(int fd);
