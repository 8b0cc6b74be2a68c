#pragma once

#include <functional>

namespace vm {

// Runs `work` on the main thread's event loop, later; callable from any thread. The work
// decides itself (through a QPointer it captured) whether its object still exists.
void postToMain(std::function<void()> work);

}  // namespace vm
