#pragma once

#include <functional>

class QWidget;

namespace vm {

// Swaps two screens of a window the way a user should see it happen, over `milliseconds`,
// eased out: the screen that leaves scales from its natural size to `leavingScale` about
// its centre while it fades out; the screen that comes scales from `comingScale` to its
// natural size while it fades in. Both are drawn as pictures taken when the swap starts,
// on an opaque layer over the host that lets the pointer through; the live screen shows
// once the swap ends. `swap` makes `coming` the shown screen; both screens are children of
// `host`, at the same place. A swap that starts while another runs ends the earlier one
// first, an appearance switch ends a running swap, and without a host on screen the swap
// is plain. The animation is a child of `host` named "screenTransition" while it runs.
// Main thread.
void transitionScreens(QWidget* host, QWidget* leaving, double leavingScale, QWidget* coming,
                       double comingScale, int milliseconds, const std::function<void()>& swap);

}  // namespace vm
