#pragma once

namespace vm {

// Whether a notification server (the owner of "org.freedesktop.Notifications") runs on
// the session bus: the process whose pop-ups a recording can keep out. False when the
// session bus cannot be reached. Blocks for at most a short round trip; any thread.
bool notificationServerRunning();

}  // namespace vm
