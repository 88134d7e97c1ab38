#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "terminal.h"

int main(int argc, char** argv) {
  // On a terminal every message and spinner character shows at once; into a
  // file or a pipe the output is buffered.
  if (StandardOutputIsTerminal()) std::setvbuf(stdout, nullptr, _IONBF, 0);
  return RunQuavox(std::vector<std::string>(argv + 1, argv + argc));
}
