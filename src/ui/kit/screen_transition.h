#pragma once

#include <functional>

class QWidget;

namespace vm {

// Swaps two screens of a window the way a user should see it happen, over `milliseconds`,
// eased out: the screen that leaves, as a picture of how it looked, scales from its
// natural size to `leavingScale` about its centre while it fades out; the screen that
// comes, drawn live, scales from `comingScale` to its natural size while it fades in.
// `swap` makes `coming` the shown screen; both screens are children of `host`, at the same
// place. The picture lets the pointer through, and a swap that starts while another runs
// ends the earlier one first. Without a host on screen the swap is plain. The animation is
// a child of `host` named "screenTransition" while it runs. Main thread.
void transitionScreens(QWidget* host, QWidget* leaving, double leavingScale, QWidget* coming,
                       double comingScale, int milliseconds, const std::function<void()>& swap);

}  // namespace vm
