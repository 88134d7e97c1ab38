// Threads and the auto-reset event, as the recording and the live output use
// them. This is the platform layer for both: Linux threads and futexes.
//
// AutoResetEvent: Set releases one waiter; a Set while nobody waits is
// remembered until the next Wait, and several Sets before a Wait wake it once.
// Set never blocks and takes no lock, so the timing thread can call it.
#pragma once
#include <atomic>
#include <cstdint>

struct AutoResetEvent {
  std::atomic<uint32_t> Signalled{0};
};

// False when the system refused the wake-up.
bool SetEvent(AutoResetEvent& event);
// Waits with no time limit until the event is set, and resets it.
void WaitForEvent(AutoResetEvent& event);
// Waits at most timeoutMs; true (and the event reset) when it was set.
bool WaitForEventFor(AutoResetEvent& event, int timeoutMs);

enum class ThreadPriority { AboveNormal, TimeCritical };

// Best effort, for the calling thread: real-time scheduling for TimeCritical
// where the system permits it, else a raised nice level, else nothing. Never
// fails; returns a short word for what it got ("realtime", "raised", "normal")
// so that a test or a benchmark can report it.
const char* RaiseThreadPriority(ThreadPriority priority);
