#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "settings.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool help = ParseCommandLine(arguments);
  if (arguments.empty() || help) {
    PrintHelp(help);
    return 0;
  }
  if (Settings.RomPath) {
    const char* path = Settings.RomPath->c_str();
    if (!LoadRom(path)) {
      std::printf(" Loading failed\n");
      return 1;
    }
    std::printf("Loaded '%s'\nSize:\t\t$%X\nAddress:\t$%X\n", path, RomSize, RomAddress);
  } else {
    std::printf("Error: Need a ROM image to load otherwise there's not a lot to make toons with..\n");
  }
  return 0;
}
