#pragma once

struct xcb_connection_t;

namespace vm::x11 {

// The X connection of the running Qt application: the one its windows and native event
// filters use. Null when no Qt GUI application runs or it runs on another platform.
xcb_connection_t* applicationConnection();

}  // namespace vm::x11
