#include "file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "record.h"

static bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool OpenFileForWriting(const char* path, const char* keepPath, OpenedFile& file, int& error) {
  // Not emptied on opening: first it must be known not to be the file to keep.
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat output, keep;
  if (fstat(fd, &output) != 0) {
    error = errno;
    close(fd);
    return false;
  }
  // Any name of it counts, a link or a second hard link too.
  if (keepPath && stat(keepPath, &keep) == 0 && SameIdentity(output, keep)) {
    error = 0;
    close(fd);
    return false;
  }
  // Only a regular file has contents to empty; a device or a pipe has none.
  file.Regular = S_ISREG(output.st_mode);
  if (file.Regular && ftruncate(fd, 0) != 0) {
    error = errno;
    close(fd);
    return false;
  }
  file.Seekable = lseek(fd, 0, SEEK_CUR) >= 0;
  file.Fd = fd;
  return true;
}

long WriteToFile(int fd, const void* data, size_t count, int& error) {
  for (;;) {
    // Once the run is ending, a pipe whose reader has stopped reading would
    // hold the write forever: the signal that asked for the stop has already
    // come and gone. So the file is asked first whether it takes data, for a
    // limited time, and given no more than PIPE_BUF bytes, which a pipe that
    // answers takes without waiting. A regular file always answers at once.
    if (RecordingStopRequested.load(std::memory_order_relaxed)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, OutputStallMs) != 1) {
        error = EINTR;
        return -1;
      }
      if (count > PIPE_BUF) count = PIPE_BUF;
    }
    const ssize_t done = write(fd, data, count);
    if (done >= 0) return static_cast<long>(done);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool WriteToFileAt(int fd, const void* data, size_t count, uint64_t offset, int& error) {
  const ssize_t done = pwrite(fd, data, count, static_cast<off_t>(offset));
  if (done == static_cast<ssize_t>(count)) return true;
  error = done < 0 ? errno : EIO;
  return false;
}

bool CutFileTo(int fd, uint64_t length) { return ftruncate(fd, static_cast<off_t>(length)) == 0; }

bool CloseFile(int fd, int& error) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (close(fd) == 0 || errno == EINTR) return true;
  error = errno;
  return false;
}

bool PathIsFile(const char* path, int otherFd) {
  struct stat a, b;
  return stat(path, &a) == 0 && fstat(otherFd, &b) == 0 && SameIdentity(a, b);
}

bool PathIsSharedDevice(const char* path) {
  struct stat a;
  if (stat(path, &a) != 0 || !S_ISCHR(a.st_mode)) return false;
  const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool terminal = isatty(fd);
  close(fd);
  return !terminal;
}
