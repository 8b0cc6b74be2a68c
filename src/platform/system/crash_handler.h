#pragma once

// The application's own crash reporter: on a fatal signal it writes one plain-text report
// into the crash reports folder and lets the signal end the process as it would have.
//
// Report file: "vellomark-<yyyy-MM-dd-HHmmss>.crash" (local time of the crash; "-2",
// "-3", … before ".crash" when that name is taken), holding the signal, the time, the
// version and the backtrace of the crashing thread.

#include <filesystem>
#include <string_view>

namespace vm {

// paths::applicationSupport() / "DiagnosticReports".
std::filesystem::path crashReportsFolder();

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS and SIGTRAP,
// on an alternate stack so that a stack overflow of the calling thread is reported too. Makes
// `folder` (with its parents) now, since the handler itself may only make async-signal-safe calls.
// The local time's offset from UTC is taken now as well and used for the file name and the time in
// the report. Main thread, once, early at start; a second call replaces folder and version.
// Returns false when the folder cannot be made (the handler is installed all the same and
// writes nothing then).
bool installCrashHandler(const std::filesystem::path& folder, std::string_view version);

}  // namespace vm
