// File names as messages show them.
//
// A name comes from the user or the file system and may hold any byte but
// NUL. Printed raw, its control characters (an escape sequence, a carriage
// return) would reach the terminal as commands, so each is shown as \xHH
// instead. Every other byte, UTF-8 letters included, is shown as it is: a
// name without control characters prints exactly as given.
#pragma once
#include <string>

std::string PrintableName(const std::string& name);
