// Threads, the auto-reset event and sleeping, as the recording and the live
// output use them: the platform layer that both share. threads_posix.cpp is
// Linux threads and futexes, threads_windows.cpp the Win32 threads and events;
// the build picks one.
//
// AutoResetEvent: Set releases one waiter; a Set while nobody waits is
// remembered until the next Wait, and several Sets before a Wait wake it once.
// Set never blocks and takes no lock, so the timing thread can call it.
#pragma once
#include <atomic>
#include <cstdint>

struct AutoResetEvent {
  std::atomic<uint32_t> Signalled{0};  // the futex word, on Linux
  void* Handle = nullptr;              // the event object, on Windows
};

// Makes the event, not set; false when the system refused it. On Linux there
// is nothing to make, and it only clears the event.
bool CreateAutoResetEvent(AutoResetEvent& event);
// False when the system refused the wake-up.
bool SetEvent(AutoResetEvent& event);
// Waits with no time limit until the event is set, and resets it.
void WaitForEvent(AutoResetEvent& event);
// Waits at most timeoutMs; true (and the event reset) when it was set.
bool WaitForEventFor(AutoResetEvent& event, int timeoutMs);
// For tests: whether the event is set, leaving it as it is.
bool EventIsSet(AutoResetEvent& event);

enum class ThreadPriority { AboveNormal, TimeCritical };

// A thread of the program's own. Priority is what the priority request got:
// "realtime", "raised" or "normal" (none until the thread has asked).
struct ThreadHandle {
  void* Native = nullptr;
  AutoResetEvent Ended;  // set by the thread as its last step
  std::atomic<const char*> Priority{nullptr};
};

// Runs body on a new thread at the given priority, best effort: real-time
// scheduling or the time-critical class for TimeCritical where the system
// permits it, else a raised priority, else the normal one. The priority is in
// place before body begins. False when no thread could be made.
bool StartThread(ThreadHandle& thread, void (*body)(), ThreadPriority priority);
bool ThreadStarted(const ThreadHandle& thread);
// Waits for the thread to end, with no time limit.
void JoinThread(ThreadHandle& thread);
// The same with a limit: false when the thread is still running, and then it
// is left to the end of the process.
bool JoinThreadWithin(ThreadHandle& thread, int timeoutMs);

void SleepMilliseconds(int ms);
