#pragma once

namespace kesto {

// Registers the program's built-in files (its logo); they live in a static
// library, whose resources are not registered by themselves.
void initResources();

} // namespace kesto
