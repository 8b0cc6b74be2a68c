#pragma once

#include <functional>
#include <memory>

#include "ui/tray/recorder_menu_view.h"

namespace vm {

class AppState;

// The tray window over the application state: its host reads and drives `state`, and the
// window rebuilds when the recordings, the capture state or the teleprompter's visibility
// change. `state` outlives the window. Main thread.
std::unique_ptr<RecorderMenuView> makeRecorderMenuView(AppState& state,
                                                       std::function<void()> openSettings,
                                                       std::function<void()> quit);

}  // namespace vm
