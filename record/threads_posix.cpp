// Linux threads and futexes.
#include "threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <new>

// The futex word is the atomic's own storage.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

static long Futex(std::atomic<uint32_t>& word, int op, uint32_t value,
                  const timespec* timeout = nullptr) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0);
}

bool CreateAutoResetEvent(AutoResetEvent& event) {
  event.Signalled.store(0, std::memory_order_relaxed);
  return true;
}

bool SetEvent(AutoResetEvent& event) {
  event.Signalled.store(1, std::memory_order_release);
  return Futex(event.Signalled, FUTEX_WAKE_PRIVATE, 1) >= 0;
}

void WaitForEvent(AutoResetEvent& event) {
  // A Set between the exchange and the futex wait changes the word, so the
  // wait returns at once instead of sleeping through it.
  while (event.Signalled.exchange(0, std::memory_order_acquire) == 0)
    Futex(event.Signalled, FUTEX_WAIT_PRIVATE, 0);
}

bool WaitForEventFor(AutoResetEvent& event, int timeoutMs) {
  // The limit counts from the call, across wake-ups that found nothing.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += long{timeoutMs % 1000} * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000;
  }
  while (event.Signalled.exchange(0, std::memory_order_acquire) == 0) {
    timespec now, left;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
      left.tv_sec--;
      left.tv_nsec += 1000000000;
    }
    if (left.tv_sec < 0) return false;
    Futex(event.Signalled, FUTEX_WAIT_PRIVATE, 0, &left);
  }
  return true;
}

bool EventIsSet(AutoResetEvent& event) { return event.Signalled.load(std::memory_order_acquire) != 0; }

// For the calling thread, best effort.
static const char* RaisePriority(ThreadPriority priority) {
  if (priority == ThreadPriority::TimeCritical) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return "realtime";
  }
  // On Linux a nice level belongs to the thread given by its id.
  int nice = priority == ThreadPriority::TimeCritical ? -10 : -5;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0) return "raised";
  return "normal";
}

namespace {
struct Start {
  ThreadHandle* thread;
  void (*body)();
  ThreadPriority priority;
};
}  // namespace

// A thread cannot be made suspended here, so it raises its own priority first.
static void* ThreadMain(void* argument) {
  Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  start.thread->Priority.store(RaisePriority(start.priority));
  start.body();
  SetEvent(start.thread->Ended);
  return nullptr;
}

bool StartThread(ThreadHandle& thread, void (*body)(), ThreadPriority priority) {
  CreateAutoResetEvent(thread.Ended);
  thread.Priority.store(nullptr);
  Start* start = new (std::nothrow) Start{&thread, body, priority};
  pthread_t id;
  if (!start || pthread_create(&id, nullptr, ThreadMain, start) != 0) {
    delete start;
    return false;
  }
  thread.Native = reinterpret_cast<void*>(id);
  return true;
}

bool ThreadStarted(const ThreadHandle& thread) { return thread.Native != nullptr; }

void JoinThread(ThreadHandle& thread) {
  if (!thread.Native) return;
  pthread_join(reinterpret_cast<pthread_t>(thread.Native), nullptr);
  thread.Native = nullptr;
}

bool JoinThreadWithin(ThreadHandle& thread, int timeoutMs) {
  if (!thread.Native) return true;
  if (!WaitForEventFor(thread.Ended, timeoutMs)) {
    pthread_detach(reinterpret_cast<pthread_t>(thread.Native));
    thread.Native = nullptr;
    return false;
  }
  JoinThread(thread);
  return true;
}

void SleepMilliseconds(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}
