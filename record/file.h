// The output file at the system's level: the few operations that the checked
// write path (outfile.cpp) needs, on a descriptor. file_posix.cpp is Linux,
// file_windows.cpp the Windows C runtime with Win32 for what it lacks; the
// build picks one. Every failure is an errno value, so that the messages are
// the same on both.
#pragma once
#include <cstddef>
#include <cstdint>

struct OpenedFile {
  int Fd = -1;
  bool Regular = false;   // a regular file: it can be emptied and cut back
  bool Seekable = false;  // false for a pipe, a socket or a terminal
};

// Opens path for writing in binary, created if missing. It is emptied only
// when it is a regular file and not the same file as keepPath (compared by
// the system's identity of the file, not by name); the same file is refused
// untouched. False with error set (an errno value, or 0 for "it is the file
// to keep").
bool OpenFileForWriting(const char* path, const char* keepPath, OpenedFile& file, int& error);
// Writes at the file's position; the bytes written, or -1 with error set.
// An interrupted write (EINTR) is repeated here. On Linux, once
// RecordingStopRequested is set, a file that takes nothing within
// OutputStallMs fails it with EINTR; on Windows a write cut short by a full
// disk counts the bytes it wrote, and the next one fails with ENOSPC.
long WriteToFile(int fd, const void* data, size_t count, int& error);
// Writes all of it at offset without moving the file's position.
bool WriteToFileAt(int fd, const void* data, size_t count, uint64_t offset, int& error);
bool CutFileTo(int fd, uint64_t length);
// False with error set; the descriptor is released either way.
bool CloseFile(int fd, int& error);
// True when path names the file behind otherFd (following links).
bool PathIsFile(const char* path, int otherFd);
// True when path names a device that any number of outputs may share, such
// as /dev/null: a character device that is not a terminal. Never on Windows.
bool PathIsSharedDevice(const char* path);
