// Test support: standard output (and, when asked, standard error) sent to a
// file for the length of a scope, so that a test can read back exactly what
// was printed and the scripted device can tell how much had been printed
// before each of its calls.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

class CapturedOutput {
 public:
  explicit CapturedOutput(int fd = STDOUT_FILENO) : Fd(fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    File = std::tmpfile();
    Saved = dup(Fd);
    dup2(fileno(File), Fd);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(Saved, Fd);
    close(Saved);
    std::fclose(File);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::string Text() const {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    char chunk[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(fileno(File), chunk, sizeof chunk, at)) > 0; at += n) text.append(chunk, n);
    return text;
  }

 private:
  int Fd;
  int Saved;
  std::FILE* File;
};
