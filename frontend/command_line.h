// The command line, read once into Settings (sound/settings.h), and the help.
//
// Only the main thread parses, first thing, before any other thread exists.
// Parsing never fails and prints nothing.
#pragma once
#include <string>
#include <vector>

#include "settings.h"

// True when at least one argument is a help word; set by ParseCommandLine.
extern bool HelpRequested;

// Fills Settings from the defaults and the arguments (without the program's
// name), and derives the values that follow from them at the console's clock
// (DeriveSettings). Returns HelpRequested.
bool ParseCommandLine(const std::vector<std::string>& arguments);

// The banner and the help text on standard output.
void PrintHelp(bool helpRequested);
