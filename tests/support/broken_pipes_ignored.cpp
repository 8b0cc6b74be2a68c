// Test programs start as the application does (see platform/system/broken_pipes.h): a
// write to a socket whose other end went away, such as a test's own X server that it
// killed, is an error the code under test handles, not the end of the test program.

#include "platform/system/broken_pipes.h"

namespace {

[[maybe_unused]] const bool ignored = [] {
    vm::ignoreBrokenPipes();
    return true;
}();

}  // namespace
