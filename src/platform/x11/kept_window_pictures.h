#pragma once

#include <memory>

#include "base/error.h"

namespace vm::x11 {

class Connection;

// Has every top-level window on `connection`'s screen keep its own picture off screen
// (Composite, automatic: the server still draws the screen as before), until released on
// the same connection or the connection closes. The server must have Composite.
void keepTopLevelPictures(Connection& connection);
void releaseTopLevelPictures(Connection& connection);

// While held, every top-level window keeps its own picture off screen (Composite, with the
// server still drawing the screen as before). A window taken off the screen then leaves at
// once what lay under it, put back by the server from those pictures, instead of a hole
// that each application fills when it gets round to redrawing, or never where the desktop
// has no background of its own. Held from before a window of ours covers what a recording
// is about to take until the recording's grabber keeps the pictures itself. Any thread.
class KeptWindowPictures {
  public:
    // Fails when the server cannot keep them (no Composite).
    static Result<std::unique_ptr<KeptWindowPictures>> hold();
    ~KeptWindowPictures();
    KeptWindowPictures(const KeptWindowPictures&) = delete;
    KeptWindowPictures& operator=(const KeptWindowPictures&) = delete;

  private:
    explicit KeptWindowPictures(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace vm::x11
