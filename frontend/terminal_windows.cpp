// The console window, its stop requests and standard output on Windows.
#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "descriptors.h"
#include "file.h"
#include "record.h"
#include "terminal.h"
#include "terminal_windows_keys.h"

// --- Keys -------------------------------------------------------------------

static HANDLE Input = INVALID_HANDLE_VALUE;

void OpenTerminal() {
  // Only a console has an input queue to look at: standard input redirected
  // from a file or a pipe, or no console at all, never reports a key.
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !handle || !GetConsoleMode(handle, &mode)) return;
  Input = handle;
}

// The keys whose key-down has an extended key code of its own, as a console
// program reading keys sees them: the function keys and the cursor and
// editing keys.
static bool HasExtendedCode(WORD key) {
  return (key >= VK_F1 && key <= VK_F24) || (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT ||
         key == VK_DELETE;
}

bool IsKeyPress(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown) return false;
  return key.uChar.AsciiChar != 0 || HasExtendedCode(key.wVirtualKeyCode);
}

bool KeyPending() {
  if (Input == INVALID_HANDLE_VALUE) return false;
  // Looked at, never taken out: the key stays in the queue. The events are
  // peeked even when the count says none, since some consoles fill the queue
  // only when it is read.
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!PeekConsoleInputA(Input, records, 64, &count)) return false;
  for (DWORD i = 0; i < count; i++)
    if (IsKeyPress(records[i])) return true;
  return false;
}

static HANDLE ShutdownDone = nullptr;

void RestoreTerminal() {
  // Nothing of the console was changed. A closing console window waits for
  // this moment, the end of the shutdown, before it lets the process go.
  if (ShutdownDone) SetEvent(ShutdownDone);
}

// --- Stop requests ------------------------------------------------------------

static std::atomic<bool> Stopping{false};

// Runs on a thread of the system's own.
static BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Stopping = true;
      RecordingStopRequested.store(true, std::memory_order_relaxed);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The process ends when this returns: first the run shuts down and
      // finishes its recording, within the few seconds Windows allows.
      Stopping = true;
      RecordingStopRequested.store(true, std::memory_order_relaxed);
      if (ShutdownDone) WaitForSingleObject(ShutdownDone, 4000);
      return TRUE;
    default:
      return FALSE;
  }
}

void CatchStopRequests() {
  ShutdownDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return Stopping.load(); }

// The console's control events come on a thread of their own, never on the
// program's threads: there is nothing to hold back from them.
void HoldStopRequestsFromNewThreads(bool) {}

// --- Standard output ----------------------------------------------------------

bool StandardOutputIsTerminal() {
  // The C runtime takes every character device for a terminal, NUL too:
  // only a console answers GetConsoleMode.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool StandardOutputIs(const char* path) { return PathIsFile(path, _fileno(stdout)); }

bool PathIsTheTerminalOfStandardOutput(const char* path) {
  // The console's screen goes by these two names, in any case.
  return StandardOutputIsTerminal() && (_stricmp(path, "CON") == 0 || _stricmp(path, "CONOUT$") == 0);
}

int DuplicateDescriptor(int fd) { return _dup(fd); }
bool MoveDescriptor(int from, int to) { return _dup2(from, to) >= 0; }
void CloseDescriptor(int fd) { _close(fd); }
