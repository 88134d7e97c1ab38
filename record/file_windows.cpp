// The output file on Windows: the C runtime's descriptors in binary mode, and
// Win32 for what the runtime lacks (a file's identity, a write at an offset).
#include "file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

// The system's identity of an open file: its volume and its index there,
// which two names of one file share. None for what is not on a disk.
static bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, &info) != 0;
}

static bool SameIdentity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return IdentityOf(a, x) && IdentityOf(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

static HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

static bool PathIsHandle(const char* path, HANDLE other) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool same = SameIdentity(h, other);
  CloseHandle(h);
  return same;
}

bool OpenFileForWriting(const char* path, const char* keepPath, OpenedFile& file, int& error) {
  // Not emptied on opening: first it must be known not to be the file to keep.
  const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = errno;
    return false;
  }
  HANDLE handle = HandleOf(fd);
  if (keepPath && PathIsHandle(keepPath, handle)) {
    error = 0;
    _close(fd);
    return false;
  }
  file.Regular = GetFileType(handle) == FILE_TYPE_DISK;
  if (file.Regular && _chsize_s(fd, 0) != 0) {
    error = errno;
    _close(fd);
    return false;
  }
  file.Seekable = file.Regular && _lseeki64(fd, 0, SEEK_CUR) >= 0;
  file.Fd = fd;
  return true;
}

// The errno value of a failed WriteFile, so that the message is the one
// Linux prints for the same failure.
static int ErrnoOfWriteError(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

long WriteToFile(int fd, const void* data, size_t count, int& error) {
  // The system's call, not the runtime's _write: a binary descriptor adds
  // nothing to it, and _write counts a write that the disk cut short as no
  // write at all, with an errno that is not the disk's (EBADF). What a short
  // write put in the file is counted, failed or not, and the next write meets
  // the full disk.
  const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD done = 0;
  const bool written = WriteFile(HandleOf(fd), data, chunk, &done, nullptr) != 0;
  if (written || done > 0) return static_cast<long>(done);
  error = ErrnoOfWriteError(GetLastError());
  return -1;
}

bool WriteToFileAt(int fd, const void* data, size_t count, uint64_t offset, int& error) {
  // Only the file's one writer calls this, so moving the position there and
  // back cannot meet another write.
  const __int64 position = _lseeki64(fd, 0, SEEK_CUR);
  if (position < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
    error = errno;
    return false;
  }
  const int done = _write(fd, data, static_cast<unsigned int>(count));
  const int writeError = errno;
  _lseeki64(fd, position, SEEK_SET);
  if (done == static_cast<int>(count)) return true;
  error = done < 0 ? writeError : EIO;
  return false;
}

bool CutFileTo(int fd, uint64_t length) { return _chsize_s(fd, static_cast<__int64>(length)) == 0; }

bool CloseFile(int fd, int& error) {
  if (_close(fd) == 0) return true;
  error = errno;
  return false;
}

bool PathIsFile(const char* path, int otherFd) { return PathIsHandle(path, HandleOf(otherFd)); }

bool PathIsSharedDevice(const char*) { return false; }
