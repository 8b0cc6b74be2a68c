#pragma once

#include <QPainter>

#include <map>
#include <string>
#include <vector>

#include "models/events_file.h"
#include "render/key_capsule.h"

namespace vm {

// The recent keystrokes as a row of capsules centred near the canvas bottom. One capsule per
// distinct text is drawn when the composer is built; each frame only places and fades them.
// Immutable after construction; any thread.
class KeystrokeOverlay {
  public:
    // Nothing is prepared when `show` is off or the log has no keystrokes.
    KeystrokeOverlay(const EventsFile& events, bool show, double uiScale);

    // Draws the capsules visible at source time t on a canvas image of canvasW × canvasH
    // (rows from the top).
    void draw(QPainter& painter, double t, int canvasW, int canvasH) const;

    bool empty() const { return sortedKeys_.empty(); }

  private:
    double uiScale_;
    std::vector<KeyEvent> sortedKeys_;
    std::vector<double> times_;
    std::map<std::string, KeyCapsule> keyImages_;
};

}  // namespace vm
