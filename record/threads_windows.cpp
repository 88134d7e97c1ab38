// Win32 threads and events: CreateThread suspended, SetThreadPriority,
// ResumeThread, CreateEventA, SetEvent, WaitForSingleObject, Sleep.
#include "threads.h"

#include <windows.h>

#include <new>

bool CreateAutoResetEvent(AutoResetEvent& event) {
  // Unnamed, auto-reset, not signalled at first.
  event.Handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event.Handle != nullptr;
}

bool SetEvent(AutoResetEvent& event) { return event.Handle && ::SetEvent(event.Handle) != 0; }

void WaitForEvent(AutoResetEvent& event) { WaitForSingleObject(event.Handle, INFINITE); }

bool WaitForEventFor(AutoResetEvent& event, int timeoutMs) {
  return WaitForSingleObject(event.Handle, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

bool EventIsSet(AutoResetEvent& event) {
  // A wait that finds it set resets it: set it again.
  if (WaitForSingleObject(event.Handle, 0) != WAIT_OBJECT_0) return false;
  ::SetEvent(event.Handle);
  return true;
}

namespace {
struct Start {
  void (*body)();
};
}  // namespace

static DWORD WINAPI ThreadMain(void* argument) {
  Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  start.body();
  return 0;
}

bool StartThread(ThreadHandle& thread, void (*body)(), ThreadPriority priority) {
  thread.Priority.store(nullptr);
  Start* start = new (std::nothrow) Start{body};
  if (!start) return false;
  // Made suspended, so that its priority is in place before it runs.
  HANDLE handle = CreateThread(nullptr, 0, ThreadMain, start, CREATE_SUSPENDED, nullptr);
  if (!handle) {
    delete start;
    return false;
  }
  const int level = priority == ThreadPriority::TimeCritical ? THREAD_PRIORITY_TIME_CRITICAL
                                                             : THREAD_PRIORITY_ABOVE_NORMAL;
  const bool raised = SetThreadPriority(handle, level) != 0;
  thread.Priority.store(!raised ? "normal" : priority == ThreadPriority::TimeCritical ? "realtime" : "raised");
  thread.Native = handle;
  ResumeThread(handle);
  return true;
}

bool ThreadStarted(const ThreadHandle& thread) { return thread.Native != nullptr; }

void JoinThread(ThreadHandle& thread) {
  if (!thread.Native) return;
  WaitForSingleObject(thread.Native, INFINITE);
  CloseHandle(thread.Native);
  thread.Native = nullptr;
}

bool JoinThreadWithin(ThreadHandle& thread, int timeoutMs) {
  if (!thread.Native) return true;
  const bool ended = WaitForSingleObject(thread.Native, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
  CloseHandle(thread.Native);
  thread.Native = nullptr;
  return ended;
}

void SleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }
