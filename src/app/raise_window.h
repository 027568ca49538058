#pragma once

namespace modMain {
class Program;
}

namespace kesto {

// Brings whichever of the main and settings windows is loaded to the
// front, restored if it was minimised, with any dialog open over it.
void raiseLoadedWindow(modMain::Program& program);

} // namespace kesto
