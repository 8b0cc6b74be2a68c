#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "base/error.h"

namespace vm::x11 {

// Error code of X11 failures (domain "Vellomark").
inline constexpr int kX11ErrorCode = 5100;

// A time stamp of the server (milliseconds, 32 bits) on the monotonic clock in nanoseconds.
// The X server stamps with CLOCK_MONOTONIC cut to 32 bits, so putting the missing high bits
// back gives the moment itself rather than when a client got to it; a server on another
// clock (a remote display) is noticed by the distance and the time of the call used instead.
int64_t serverTimeNs(uint32_t serverMs);

// Frees what xcb hands out with malloc (replies, events).
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// One connection to the X server with its first screen. Each thread that talks to the
// server owns a connection of its own; a connection is not shared across threads.
class Connection {
  public:
    // Opens $DISPLAY (or the named display). Fails when no server answers.
    static Result<std::unique_ptr<Connection>> open(const char* display = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    const xcb_screen_t& screen() const { return *screen_; }
    int fd() const { return xcb_get_file_descriptor(connection_); }

    // The atom of a name, interned once and cached.
    xcb_atom_t atom(std::string_view name);
    std::string atomName(xcb_atom_t atom);

    // A property's raw bytes and type; nothing when absent.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 0;
        std::string bytes;
    };
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name);
    // A property of 32-bit items (CARDINAL, WINDOW, ATOM) as numbers.
    std::vector<uint32_t> cardinals(xcb_window_t window, std::string_view name);
    // A text property: the UTF-8 name when present, else the legacy one.
    std::string text(xcb_window_t window, std::string_view utf8Name, std::string_view legacyName);

    // Whether an extension is present on the server.
    bool hasExtension(xcb_extension_t* extension);

  private:
    Connection(xcb_connection_t* connection, const xcb_screen_t* screen);

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    std::vector<std::pair<std::string, xcb_atom_t>> atoms_;
};

}  // namespace vm::x11
