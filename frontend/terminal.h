// The terminal the run is started from (on Windows, its console window) and
// what the run needs of the process around it: the key poll, the requests to
// stop, and standard output. terminal_posix.cpp is Linux, terminal_windows.cpp
// Windows; the build picks one. Only the main thread calls any of these.
//
// Keys. For the length of a live run the terminal is put into a mode in which
// a single key press is visible at once; RestoreTerminal puts back what was
// found and is safe to call more than once, from any way out. Without a
// terminal of its own (no /dev/tty or no console, standard input closed, a
// service) KeyPending never reports a key.
#pragma once

void OpenTerminal();
// True when a key press waits in the terminal's input; the key stays there.
bool KeyPending();
void RestoreTerminal();

// Stop requests end a run as a key does: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// on Linux; Ctrl-C, Ctrl-Break and closing the console window on Windows.
// Each sets the recording's RecordingStopRequested as well (record.h).
// CatchStopRequests also makes a closed pipe or a file size limit a failed
// write (reported, exit code 1) instead of a silent death.
void CatchStopRequests();
bool StopRequested();
// Between true and false, threads are started that never take a stop
// request, so that it reaches the main thread and cuts its sleep short.
void HoldStopRequestsFromNewThreads(bool hold);

bool StandardOutputIsTerminal();
// True when path names the file that standard output writes to (a redirect,
// or a pipe through /dev/stdout); never for a terminal or a device such as
// /dev/null, which hold no recording that text could spoil.
bool StandardOutputIs(const char* path);
// True when path names the terminal that standard output is on, under any of
// its names (/dev/stdout, /proc/self/fd/1, /dev/pts/N; CON on Windows): no
// recording may go there.
bool PathIsTheTerminalOfStandardOutput(const char* path);
// From now on standard output goes where standard error goes; the original is
// kept aside. Call before anything is printed.
void MoveMessagesToStandardError();
// While true, standard output is the original again (for opening a path that
// names it); false sends it back to standard error and, the first time,
// releases the original. Both do nothing when the messages were not moved.
void ShowOriginalStandardOutput(bool original);
