#include "platform/x11/x11_window_exclusion.h"

#include <unistd.h>

#include <cstring>

#include <xcb/composite.h>

#include "platform/x11/own_windows.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace vm::x11 {

namespace {

// Copies `part` of a picture whose rows are part.width × 4 bytes into the grabbed
// picture of `region`.
void copyInto(uint8_t* bgra, const PixelRect& region, const PixelRect& part, const uint8_t* src) {
    for (int row = 0; row < part.height; ++row) {
        uint8_t* dst =
            bgra + (size_t(part.y - region.y + row) * region.width + (part.x - region.x)) * 4;
        std::memcpy(dst, src + size_t(row) * part.width * 4, size_t(part.width) * 4);
    }
}

// Reads `part` (root pixels) of a drawable whose top-left corner lies at `origin` into
// the picture; false when the server cannot give it in 4 bytes a pixel.
bool readInto(xcb_connection_t* c, xcb_drawable_t drawable, int originX, int originY, uint8_t* bgra,
              const PixelRect& region, const PixelRect& part) {
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, part.x - originX,
                                part.y - originY, part.width, part.height, ~0u);
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c, cookie, nullptr));
    if (!image || image->depth < 24 ||
        xcb_get_image_data_length(image.get()) < part.width * part.height * 4) {
        return false;
    }
    copyInto(bgra, region, part, xcb_get_image_data(image.get()));
    return true;
}

bool viewable(const xcb_get_window_attributes_reply_t* attributes) {
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return {};
    auto* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

}  // namespace

TopLevelKinds classifyTopLevels(Connection& connection, const std::vector<xcb_window_t>& tops) {
    xcb_connection_t* c = connection.get();
    xcb_atom_t typeAtom = connection.atom("_NET_WM_WINDOW_TYPE");
    xcb_atom_t pidAtom = connection.atom("_NET_WM_PID");
    xcb_atom_t notification = connection.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    const uint32_t ownPid = uint32_t(getpid());
    struct Asked {
        xcb_get_property_cookie_t type, pid;
    };
    auto ask = [&](const std::vector<xcb_window_t>& windows) {
        std::vector<Asked> cookies;
        for (xcb_window_t w : windows) {
            cookies.push_back({xcb_get_property(c, 0, w, typeAtom, XCB_ATOM_ATOM, 0, 32),
                               xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1)});
        }
        return cookies;
    };
    // What one window says: whether it has a type or a process id at all, and what.
    struct Said {
        bool typed = false, notification = false, hasPid = false, own = false;
    };
    auto answer = [&](const Asked& asked) {
        Said said;
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, asked.type, nullptr));
        if (type && type->format == 32 && type->value_len > 0) {
            auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            said.typed = true;
            said.notification =
                std::find(atoms, atoms + type->value_len, notification) != atoms + type->value_len;
        }
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, asked.pid, nullptr));
        if (pid && pid->format == 32 && pid->value_len > 0) {
            said.hasPid = true;
            said.own = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == ownPid;
        }
        return said;
    };
    auto note = [](std::vector<xcb_window_t>& list, xcb_window_t w) {
        if (std::find(list.begin(), list.end(), w) == list.end())
            list.push_back(w);
    };

    TopLevelKinds kinds;
    auto topAnswers = ask(tops);
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t w : tops)
        trees.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> clients, owners;
    for (size_t i = 0; i < tops.size(); ++i) {
        Said said = answer(topAnswers[i]);
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[i], nullptr));
        if (said.notification)
            note(kinds.notifications, tops[i]);
        if (said.own)
            note(kinds.own, tops[i]);
        // A window manager's frame says nothing itself: its client inside does.
        if (said.typed || said.hasPid || !tree)
            continue;
        auto* children = xcb_query_tree_children(tree.get());
        for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k) {
            clients.push_back(children[k]);
            owners.push_back(tops[i]);
        }
    }
    auto clientAnswers = ask(clients);
    for (size_t i = 0; i < clients.size(); ++i) {
        Said said = answer(clientAnswers[i]);
        if (said.notification)
            note(kinds.notifications, owners[i]);
        if (said.own)
            note(kinds.own, owners[i]);
    }
    return kinds;
}

std::vector<xcb_window_t> registeredTopLevels(Connection& connection) {
    std::vector<xcb_window_t> tops;
    for (uint32_t id : registeredOwnWindows()) {
        if (auto top = topLevelOf(connection, id))
            tops.push_back(top->window);
    }
    return tops;
}

WindowExclusion::WindowExclusion(Connection& connection) : connection_(connection) {
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), connection_.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
}

void WindowExclusion::setExcludesNotifications(bool exclude) {
    std::lock_guard lock(mutex_);
    excludeNotifications_ = exclude;
}

void WindowExclusion::noteEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            windowsChanged_ = true;
            break;
        default:
            break;
    }
}

std::vector<xcb_window_t> WindowExclusion::excludedTopLevels() {
    bool notifications = false;
    {
        std::lock_guard lock(mutex_);
        notifications = excludeNotifications_;
    }
    if (windowsChanged_) {
        kinds_ = classifyTopLevels(connection_, childrenOf(connection_.get(), connection_.root()));
        windowsChanged_ = false;
    }
    std::vector<xcb_window_t> excluded = registeredTopLevels(connection_);
    excluded.insert(excluded.end(), kinds_.own.begin(), kinds_.own.end());
    if (notifications)
        excluded.insert(excluded.end(), kinds_.notifications.begin(), kinds_.notifications.end());
    return excluded;
}

void WindowExclusion::apply(uint8_t* bgra, const PixelRect& region) {
    std::vector<xcb_window_t> excluded = excludedTopLevels();
    if (excluded.empty())
        return;
    xcb_connection_t* c = connection_.get();
    std::vector<xcb_window_t> stacking = childrenOf(c, connection_.root());
    for (xcb_window_t window : excluded) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!viewable(attributes.get()) || !g)
            continue;
        PixelRect outer{g->x, g->y, g->width + 2 * g->border_width,
                        g->height + 2 * g->border_width};
        PixelRect overlap = outer.intersect(region);
        if (!overlap.empty())
            paintBelow(bgra, region, overlap, stacking, excluded);
    }
}

// The desktop's background picture, as desktop-background tools publish it on the root
// window; false when there is none (then black stands for it).
bool WindowExclusion::paintBackground(uint8_t* bgra, const PixelRect& region,
                                      const PixelRect& area) {
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        auto ids = connection_.cardinals(connection_.root(), name);
        if (!ids.empty() && ids[0] != XCB_NONE &&
            readInto(connection_.get(), ids[0], 0, 0, bgra, region, area)) {
            return true;
        }
    }
    return false;
}

// Rebuilds one area of the picture from every other window's own picture, bottom to top:
// the screen as it would look without the excluded windows.
void WindowExclusion::paintBelow(uint8_t* bgra, const PixelRect& region, const PixelRect& area,
                                 const std::vector<xcb_window_t>& stacking,
                                 const std::vector<xcb_window_t>& excluded) {
    xcb_connection_t* c = connection_.get();
    if (!paintBackground(bgra, region, area)) {
        for (int row = 0; row < area.height; ++row) {
            std::memset(
                bgra + (size_t(area.y - region.y + row) * region.width + (area.x - region.x)) * 4,
                0, size_t(area.width) * 4);
        }
    }
    for (xcb_window_t window : stacking) {
        if (std::find(excluded.begin(), excluded.end(), window) != excluded.end())
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!viewable(attributes.get()) || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!g || g->depth < 24)
            continue;
        PixelRect outer{g->x, g->y, g->width + 2 * g->border_width,
                        g->height + 2 * g->border_width};
        PixelRect part = outer.intersect(area);
        if (part.empty())
            continue;
        xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, window, pixmap);
        readInto(c, pixmap, outer.x, outer.y, bgra, region, part);
        xcb_free_pixmap(c, pixmap);
    }
}

}  // namespace vm::x11
