#include "platform/x11/x11_connection.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/monotonic_clock.h"

namespace vm::x11 {

namespace {

// libXau finds the authority file through a static buffer of its own (XauFileName), so
// two threads connecting at once would write it together: connections are made one at a
// time.
xcb_connection_t* connectOneAtATime(const char* display, int* screenNumber) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    return xcb_connect(display, screenNumber);
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* c = connectOneAtATime(display, &screenNumber);
    // The server turns a connection away now and then while many are opened and closed
    // in quick succession (its listen queue is short); a brief retry gets through.
    for (int attempt = 0; attempt < 20 && xcb_connection_has_error(c); ++attempt) {
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c = connectOneAtATime(display, &screenNumber);
    }
    if (int error = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return Error::make(kX11ErrorCode, "Could not connect to the X server (xcb error " +
                                              std::to_string(error) + ").");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return Error::make(kX11ErrorCode, "The X server has no screen.");
    }
    return std::unique_ptr<Connection>(new Connection(c, it.data));
}

Connection::Connection(xcb_connection_t* connection, const xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {}

Connection::~Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t Connection::atom(std::string_view name) {
    auto found = std::find_if(atoms_.begin(), atoms_.end(),
                              [&](const auto& entry) { return entry.first == name; });
    if (found != atoms_.end())
        return found->second;
    auto cookie = xcb_intern_atom(connection_, 0, name.size(), name.data());
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_.emplace_back(std::string(name), value);
    return value;
}

std::string Connection::atomName(xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       xcb_get_atom_name_name_length(reply.get()));
}

std::optional<Connection::Property> Connection::property(xcb_window_t window, xcb_atom_t name) {
    auto cookie =
        xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    int length = xcb_get_property_value_length(reply.get());
    auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return Property{reply->type, reply->format, std::string(data, length)};
}

std::vector<uint32_t> Connection::cardinals(xcb_window_t window, std::string_view name) {
    auto prop = property(window, atom(name));
    if (!prop || prop->format != 32)
        return {};
    std::vector<uint32_t> values(prop->bytes.size() / 4);
    std::copy_n(prop->bytes.data(), values.size() * 4, reinterpret_cast<char*>(values.data()));
    return values;
}

std::string Connection::text(xcb_window_t window, std::string_view utf8Name,
                             std::string_view legacyName) {
    if (auto prop = property(window, atom(utf8Name)); prop && prop->format == 8) {
        return prop->bytes;
    }
    if (auto prop = property(window, atom(legacyName)); prop && prop->format == 8) {
        return prop->bytes;
    }
    return {};
}

bool Connection::hasExtension(xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extension);
    return data && data->present;
}

int64_t serverTimeNs(uint32_t serverMs) {
    int64_t now = monotonicNanoseconds();
    int64_t nowMs = now / 1'000'000;
    int64_t full = (nowMs & ~int64_t(0xFFFFFFFF)) | serverMs;
    if (full > nowMs + (int64_t(1) << 31))
        full -= int64_t(1) << 32;
    if (full < nowMs - (int64_t(1) << 31))
        full += int64_t(1) << 32;
    if (full > nowMs + 50 || full < nowMs - 10'000)
        return now;
    return full * 1'000'000;
}

}  // namespace vm::x11
