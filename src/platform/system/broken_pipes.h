#pragma once

namespace vm {

// Makes a write to a socket or pipe whose other end has closed an error (EPIPE) that the
// writer handles, instead of a SIGPIPE that ends the process. The X server going away, a
// sound server that quits or a helper process that exits must not take the recording with
// them: xcb then marks its connection as failed, which the capture code already reports.
// Process-wide, so called once at the start of main, before any thread is made.
void ignoreBrokenPipes();

}  // namespace vm
