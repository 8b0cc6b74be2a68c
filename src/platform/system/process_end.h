#pragma once

namespace vm {

// Ends the process with `code` once everything of ours has ended, without running the exit
// handlers of the libraries it loaded. Qt Multimedia keeps its sound engine in a global that
// disconnects from the sound server at exit without holding its own loop's lock, so it
// races that loop's thread: after sound has played, about one exit in fifty crashed inside
// libpulse (and left a crash report). What the libraries would tear down, the system takes
// back with the process. Under a sanitizer the process exits normally, so that the leak
// check still runs.
[[noreturn]] void endProcess(int code);

}  // namespace vm
