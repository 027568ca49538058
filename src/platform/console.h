#pragma once

namespace kesto {

// Lets what the command line prints (help, version, a clean's figures)
// reach the terminal the program was started from, where the operating
// system does not connect a windowed program to it by itself.
void useStartingConsoleForOutput();

} // namespace kesto
