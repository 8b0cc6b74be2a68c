#include "platform/x11/x11_desktop.h"

#include <algorithm>

#include <xcb/randr.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include "base/monotonic_clock.h"
#include "platform/x11/x11_connection.h"

namespace vm {

using x11::Reply;

Result<std::unique_ptr<X11Desktop>> X11Desktop::open() {
    auto connection = x11::Connection::open();
    if (!connection)
        return connection.error();
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection.value())));
}

X11Desktop::X11Desktop(std::unique_ptr<x11::Connection> connection)
    : connection_(std::move(connection)) {}

X11Desktop::~X11Desktop() = default;

namespace {

struct Monitor {
    uint32_t id;
    std::string name;
    Rect pixels;
    bool primary;
};

std::vector<Monitor> randrMonitors(x11::Connection& c) {
    std::vector<Monitor> monitors;
    if (!c.hasExtension(&xcb_randr_id))
        return monitors;
    auto cookie = xcb_randr_get_monitors(c.get(), c.root(), 1);
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c.get(), cookie, nullptr));
    if (!reply)
        return monitors;
    auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
    for (; it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        uint32_t id = info->name;
        if (xcb_randr_monitor_info_outputs_length(info) > 0) {
            id = xcb_randr_monitor_info_outputs(info)[0];
        }
        monitors.push_back(
            {id, c.atomName(info->name),
             Rect{double(info->x), double(info->y), double(info->width), double(info->height)},
             info->primary != 0});
    }
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const Monitor& m) { return m.primary; });
    return monitors;
}

std::vector<Monitor> monitorsOrRoot(x11::Connection& c) {
    auto monitors = randrMonitors(c);
    if (monitors.empty()) {
        const auto& s = c.screen();
        monitors.push_back({s.root, "Display",
                            Rect{0, 0, double(s.width_in_pixels), double(s.height_in_pixels)},
                            true});
    }
    return monitors;
}

}  // namespace

ScreenSpace x11::screenSpaceOf(Connection& connection) {
    auto monitors = monitorsOrRoot(connection);
    return ScreenSpace{monitors.front().pixels.maxY()};
}

std::optional<x11::TopLevel> x11::topLevelOf(Connection& connection, uint32_t window) {
    xcb_connection_t* c = connection.get();
    uint32_t current = window;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        current = tree->parent;
    }
    if (current == window)
        return TopLevel{window, 0, 0};
    Reply<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, current, 0, 0), nullptr));
    if (!offset)
        return std::nullopt;
    return TopLevel{current, offset->dst_x, offset->dst_y};
}

ScreenSpace X11Desktop::space() {
    // Asking RandR costs a round trip; the pointer sampler asks 120 times a second.
    int64_t now = monotonicNanoseconds();
    if (!space_ || now - spaceAskedNs_ >= 1'000'000'000) {
        space_ = x11::screenSpaceOf(*connection_);
        spaceAskedNs_ = now;
    }
    return *space_;
}

std::vector<Screen> X11Desktop::screens() {
    auto monitors = monitorsOrRoot(*connection_);
    ScreenSpace space{monitors.front().pixels.maxY()};
    // The work area leaves out the panels; one rectangle for the whole desktop.
    auto area = connection_->cardinals(connection_->root(), "_NET_WORKAREA");
    std::vector<Screen> screens;
    for (const auto& m : monitors) {
        Rect visible = m.pixels;
        if (area.size() >= 4) {
            Rect work{double(area[0]), double(area[1]), double(area[2]), double(area[3])};
            Rect overlap = m.pixels.intersection(work);
            if (!overlap.isEmpty())
                visible = overlap;
        }
        screens.push_back({m.id, m.name, space.toGlobal(m.pixels), space.toGlobal(visible), 1.0});
    }
    return screens;
}

std::optional<Rect> X11Desktop::rootFrame(uint32_t id) {
    xcb_connection_t* c = connection_->get();
    auto geometryCookie = xcb_get_geometry(c, id);
    auto attributesCookie = xcb_get_window_attributes(c, id);
    auto translateCookie = xcb_translate_coordinates(c, id, connection_->root(), 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> translated(
        xcb_translate_coordinates_reply(c, translateCookie, nullptr));
    if (!geometry || !attributes || !translated)
        return std::nullopt;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    return Rect{double(translated->dst_x), double(translated->dst_y), double(geometry->width),
                double(geometry->height)};
}

std::optional<Rect> X11Desktop::frameOfWindow(uint32_t id) {
    auto frame = rootFrame(id);
    if (!frame)
        return std::nullopt;
    return space().toGlobal(*frame);
}

std::optional<DesktopWindow> X11Desktop::describe(uint32_t id, const ScreenSpace& space) {
    auto frame = rootFrame(id);
    if (!frame)
        return std::nullopt;
    auto& c = *connection_;
    auto types = c.cardinals(id, "_NET_WM_WINDOW_TYPE");
    for (uint32_t type : types) {
        if (type == c.atom("_NET_WM_WINDOW_TYPE_DESKTOP") ||
            type == c.atom("_NET_WM_WINDOW_TYPE_DOCK")) {
            return std::nullopt;
        }
    }
    DesktopWindow w;
    w.id = id;
    if (auto pid = c.cardinals(id, "_NET_WM_PID"); !pid.empty())
        w.pid = int32_t(pid[0]);
    if (auto cls = c.property(id, XCB_ATOM_WM_CLASS); cls && cls->format == 8) {
        // WM_CLASS holds the instance and the class name, each ending in a NUL.
        size_t split = cls->bytes.find('\0');
        if (split != std::string::npos) {
            std::string name = cls->bytes.substr(split + 1);
            w.appName = name.substr(0, name.find('\0'));
        }
    }
    w.title = c.text(id, "_NET_WM_NAME", "WM_NAME");
    w.frame = space.toGlobal(*frame);
    if (auto opacity = c.cardinals(id, "_NET_WM_WINDOW_OPACITY"); !opacity.empty()) {
        w.alpha = double(opacity[0]) / 0xFFFFFFFFu;
    }
    return w;
}

std::vector<DesktopWindow> X11Desktop::windows() {
    auto& c = *connection_;
    auto stacking = c.cardinals(c.root(), "_NET_CLIENT_LIST_STACKING");
    if (stacking.empty()) {
        // No window manager: the root's children, bottom to top, are the windows.
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
        if (tree) {
            auto* children = xcb_query_tree_children(tree.get());
            stacking.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        std::erase_if(stacking, [&](uint32_t id) {
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
                c.get(), xcb_get_window_attributes(c.get(), id), nullptr));
            return !a || a->override_redirect || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT;
        });
    }
    ScreenSpace now = space();
    std::vector<DesktopWindow> result;
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        if (auto w = describe(*it, now))
            result.push_back(std::move(*w));
    }
    return result;
}

Point X11Desktop::pointerLocation() {
    xcb_connection_t* c = connection_->get();
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    if (!reply)
        return {};
    return space().toGlobal(Point{double(reply->root_x), double(reply->root_y)});
}

}  // namespace vm

namespace vm {

uint32_t X11Desktop::askPointer() {
    xcb_connection_t* c = connection_->get();
    uint32_t ticket = xcb_query_pointer(c, connection_->root()).sequence;
    xcb_flush(c);
    return ticket;
}

std::optional<Point> X11Desktop::takePointer(uint32_t ticket, bool wait) {
    xcb_connection_t* c = connection_->get();
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (wait) {
        reply = xcb_wait_for_reply(c, ticket, &error);
    } else if (!xcb_poll_for_reply(c, ticket, &reply, &error)) {
        return std::nullopt;
    }
    std::free(error);
    Reply<xcb_query_pointer_reply_t> pointer(static_cast<xcb_query_pointer_reply_t*>(reply));
    if (!pointer)
        return std::nullopt;
    return space().toGlobal(Point{double(pointer->root_x), double(pointer->root_y)});
}

std::optional<CursorImage> X11Desktop::cursorImage() {
    xcb_connection_t* c = connection_->get();
    if (!xfixesReady_) {
        if (!connection_->hasExtension(&xcb_xfixes_id))
            return std::nullopt;
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (!version)
            return std::nullopt;
        xfixesReady_ = true;
    }
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0)
        return std::nullopt;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    if (count < reply->width * reply->height)
        return std::nullopt;
    CursorImage image{reply->width, reply->height, reply->xhot, reply->yhot,
                      std::vector<uint32_t>(pixels, pixels + count)};
    return image;
}

std::optional<WindowIcon> X11Desktop::windowIcon(uint32_t id, int side) {
    // The property holds icons one after another: width, height, then the pixels.
    std::vector<uint32_t> data = connection_->cardinals(id, "_NET_WM_ICON");
    std::optional<WindowIcon> best;
    size_t at = 0;
    while (at + 2 <= data.size()) {
        uint64_t w = data[at], h = data[at + 1];
        if (w == 0 || h == 0 || w > 4096 || h > 4096 || data.size() - at - 2 < w * h)
            break;
        bool better = !best || (best->width < side ? int(w) > best->width
                                                   : int(w) >= side && int(w) < best->width);
        if (better) {
            best = WindowIcon{int(w), int(h), {}};
            best->argb.assign(data.begin() + long(at + 2), data.begin() + long(at + 2 + w * h));
        }
        at += 2 + w * h;
    }
    return best;
}

}  // namespace vm
