// Standard output moved aside for a recording into it, on both platforms.
#include <cstdio>

#include "descriptors.h"
#include "terminal.h"

static int OriginalStdout = -1;
static int MessagesFd = -1;

void MoveMessagesToStandardError() {
  OriginalStdout = DuplicateDescriptor(StandardOutputFd);
  if (OriginalStdout < 0 || !MoveDescriptor(StandardErrorFd, StandardOutputFd)) return;
  // Nothing has been printed yet, so the stream may still change its buffer.
  if (StandardOutputIsTerminal()) std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void ShowOriginalStandardOutput(bool original) {
  if (OriginalStdout < 0) return;
  if (original) {
    // What was printed so far belongs to the messages' side.
    std::fflush(stdout);
    MessagesFd = DuplicateDescriptor(StandardOutputFd);
    MoveDescriptor(OriginalStdout, StandardOutputFd);
    return;
  }
  MoveDescriptor(MessagesFd, StandardOutputFd);
  CloseDescriptor(MessagesFd);
  CloseDescriptor(OriginalStdout);
  MessagesFd = OriginalStdout = -1;
}
