#include "platform/x11/x11_window_exclusion.h"

#include <unistd.h>

#include <cstring>
#include <optional>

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

// Copies an answered picture of `part` into the grabbed picture; false when there is
// none or the server could not give it in 4 bytes a pixel.
bool copyAnswer(xcb_connection_t* c, xcb_get_image_cookie_t asked, uint8_t* bgra,
                const PixelRect& region, const PixelRect& part) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c, asked, nullptr));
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

PixelRect outerOf(const xcb_get_geometry_reply_t& g) {
    return {g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width};
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_query_tree_cookie_t asked) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, asked, nullptr));
    if (!tree)
        return {};
    auto* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

WindowExclusion::Take::Asked askPlace(xcb_connection_t* c, xcb_window_t window) {
    return {xcb_get_window_attributes(c, window), xcb_get_geometry(c, window)};
}

// Where a window lies: its outer rectangle, border included (empty when it is not viewable
// or gone), and the corner inside its border that its shape counts from.
struct Place {
    PixelRect outer;
    int insideX = 0, insideY = 0;
};
Place placeOf(xcb_connection_t* c, const WindowExclusion::Take::Asked& asked) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, asked.attributes, nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, asked.geometry, nullptr));
    if (!viewable(attributes.get()) || !g)
        return {};
    return {outerOf(*g), g->x + g->border_width, g->y + g->border_width};
}

// The parts of the screen a window at `place` covers: the rectangles of its shape, or the
// whole of it when its shape is unknown.
void noteCovered(xcb_connection_t* c, const Place& place,
                 std::optional<xcb_shape_get_rectangles_cookie_t> shape,
                 std::vector<PixelRect>& covered) {
    Reply<xcb_shape_get_rectangles_reply_t> rectangles(
        shape ? xcb_shape_get_rectangles_reply(c, *shape, nullptr) : nullptr);
    if (place.outer.empty())
        return;
    if (!rectangles) {
        covered.push_back(place.outer);
        return;
    }
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rectangles.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rectangles.get()); ++i) {
        PixelRect part =
            PixelRect{place.insideX + r[i].x, place.insideY + r[i].y, r[i].width, r[i].height}
                .intersect(place.outer);
        if (!part.empty())
            covered.push_back(part);
    }
}

// The root window's own background repeats every kTile pixels (a plain colour, or a
// pattern of a size that divides it); a larger picture is published by the tool that set
// it (_XROOTPMAP_ID).
constexpr int kTile = 64;

// Fills `area` of the grabbed picture of `region` with the repeating tile.
void tileInto(uint8_t* bgra, const PixelRect& region, const PixelRect& area,
              const std::vector<uint8_t>& tile) {
    for (int row = 0; row < area.height; ++row) {
        const int y = area.y + row;
        const uint8_t* tileRow = tile.data() + size_t(((y % kTile) + kTile) % kTile) * kTile * 4;
        uint8_t* dst = bgra + (size_t(y - region.y) * region.width + (area.x - region.x)) * 4;
        for (int x = area.x; x < area.x + area.width;) {
            const int u = ((x % kTile) + kTile) % kTile;
            const int run = std::min(kTile - u, area.x + area.width - x);
            std::memcpy(dst, tileRow + size_t(u) * 4, size_t(run) * 4);
            dst += size_t(run) * 4;
            x += run;
        }
    }
}

// The desktop's tile as answered (empty when it could not be read).
std::vector<uint8_t> desktopTileOf(xcb_connection_t* c, xcb_get_image_cookie_t asked) {
    std::vector<uint8_t> tile(size_t(kTile) * kTile * 4);
    PixelRect whole{0, 0, kTile, kTile};
    if (!copyAnswer(c, asked, tile.data(), whole, whole))
        return {};
    return tile;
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

WindowExclusion::WindowExclusion(Connection& connection)
    : connection_(connection), shapes_(connection.hasExtension(&xcb_shape_id)) {
    if (shapes_)
        shapeEvent_ = xcb_get_extension_data(connection_.get(), &xcb_shape_id)->first_event;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), connection_.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
}

WindowExclusion::~WindowExclusion() {
    if (standIn_ != XCB_NONE) {
        xcb_destroy_window(connection_.get(), standIn_);
        xcb_flush(connection_.get());
    }
}

void WindowExclusion::setExcludesNotifications(bool exclude) {
    std::lock_guard lock(mutex_);
    excludeNotifications_ = exclude;
}

void WindowExclusion::noteEvent(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7F;
    switch (type) {
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            windowsChanged_ = true;
            placesChanged_ = true;
            break;
        case XCB_CONFIGURE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            placesChanged_ = true;
            break;
        default:
            if (shapes_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY)
                placesChanged_ = true;
            break;
    }
}

// X has no request that reads a window's background, and the root's is hidden wherever a
// window covers it. A window whose background is its parent's (ParentRelative) shows the
// root's background, lined up with the root's origin; the grabber has every child of the
// root keep its own picture (Composite), so this one, placed off the screen where nobody
// sees it, paints that background into a picture that can be read. It is put a whole
// number of tiles above the screen, so its pixel (u, v) is the root's at (u, v) too.
xcb_get_image_cookie_t WindowExclusion::askDesktopTile() {
    xcb_connection_t* c = connection_.get();
    if (standIn_ == XCB_NONE) {
        standIn_ = xcb_generate_id(c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn_, connection_.root(), 0, -kTile, kTile,
                          kTile, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, standIn_);
    } else {
        // The desktop's background may have changed since.
        xcb_clear_area(c, 0, standIn_, 0, 0, 0, 0);
    }
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_composite_name_window_pixmap(c, standIn_, pixmap);
    auto asked = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, kTile, kTile, ~0u);
    xcb_free_pixmap(c, pixmap);
    return asked;
}

std::vector<xcb_window_t> WindowExclusion::excludedTopLevels() {
    bool notifications = false;
    {
        std::lock_guard lock(mutex_);
        notifications = excludeNotifications_;
    }
    std::vector<uint32_t> registered = registeredOwnWindows();
    if (windowsChanged_ || registered != registered_) {
        xcb_connection_t* c = connection_.get();
        if (windowsChanged_)
            kinds_ = classifyTopLevels(connection_,
                                       childrenOf(c, xcb_query_tree(c, connection_.root())));
        registeredTops_.clear();
        for (uint32_t id : registered) {
            if (auto top = topLevelOf(connection_, id))
                registeredTops_.push_back(top->window);
        }
        registered_ = std::move(registered);
        windowsChanged_ = false;
    }
    std::vector<xcb_window_t> excluded = registeredTops_;
    auto note = [&](xcb_window_t w) {
        if (std::find(excluded.begin(), excluded.end(), w) == excluded.end())
            excluded.push_back(w);
    };
    std::for_each(kinds_.own.begin(), kinds_.own.end(), note);
    if (notifications)
        std::for_each(kinds_.notifications.begin(), kinds_.notifications.end(), note);
    // A kept-out window's shape changes without any structure event (a border cut to a
    // ring): the server says so to a client that asked.
    if (shapes_ && (!known_ || known_->windows != excluded)) {
        for (xcb_window_t w : excluded)
            xcb_shape_select_input(connection_.get(), w, 1);
    }
    return excluded;
}

WindowExclusion::Take WindowExclusion::askBefore() {
    Take take;
    // Nothing changed since the last answers (and the setting still keeps out the same
    // windows): they stand, and the server is asked nothing.
    if (known_ && !placesChanged_ && !windowsChanged_ && registeredOwnWindows() == registered_) {
        take.windows = known_->windows;
        take.known = true;
        if (excludedTopLevels() == take.windows)
            return take;
        take = Take{};
    }
    placesChanged_ = false;
    known_.reset();
    take.windows = excludedTopLevels();
    for (xcb_window_t window : take.windows)
        take.before.push_back(askPlace(connection_.get(), window));
    return take;
}

void WindowExclusion::askAfter(Take& take) {
    if (take.known)
        return;
    xcb_connection_t* c = connection_.get();
    for (xcb_window_t window : take.windows) {
        take.after.push_back(askPlace(c, window));
        if (shapes_)
            take.shapes.push_back(xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING));
    }
    if (!take.windows.empty())
        take.stacking = xcb_query_tree(c, connection_.root());
}

bool WindowExclusion::settle(Take& take, const PixelRect& region) {
    if (take.known) {
        // A change the server told of before the picture's answer may show in it: the
        // picture is taken again, with the questions.
        if (placesChanged_ || windowsChanged_)
            return false;
        take.covered = known_->covered;
        take.stackedUp = known_->stackedUp;
        return true;
    }
    xcb_connection_t* c = connection_.get();
    bool still = true;
    take.covered.clear();
    for (size_t i = 0; i < take.windows.size(); ++i) {
        PixelRect before = placeOf(c, take.before[i]).outer;
        Place after = placeOf(c, take.after[i]);
        // A window that moved wholly outside the region cannot show in it.
        if (before != after.outer &&
            (!before.intersect(region).empty() || !after.outer.intersect(region).empty())) {
            still = false;
        }
        noteCovered(c, after, shapes_ ? std::optional(take.shapes[i]) : std::nullopt, take.covered);
    }
    if (!take.windows.empty())
        take.stackedUp = childrenOf(c, take.stacking);
    // A window to keep out that came before the picture, unasked about.
    if (windowsChanged_ && excludedTopLevels() != take.windows)
        still = false;
    if (still)
        known_ = Known{take.windows, take.covered, take.stackedUp, std::nullopt};
    return still;
}

void WindowExclusion::apply(uint8_t* bgra, const PixelRect& region, const Take& take) {
    std::vector<PixelRect> areas;
    for (const PixelRect& part : take.covered) {
        PixelRect overlap = part.intersect(region);
        if (!overlap.empty())
            areas.push_back(overlap);
    }
    if (areas.empty())
        return;
    xcb_connection_t* c = connection_.get();

    // What lies below, all asked at once: the other windows' places (unless the answers of
    // an earlier take still stand), and the desktop's background picture as
    // desktop-background tools publish it on the root window.
    const bool placesKnown = take.known && known_ && known_->below;
    std::vector<xcb_window_t> others;
    std::vector<Take::Asked> asked;
    if (!placesKnown) {
        for (xcb_window_t window : take.stackedUp) {
            if (std::find(take.windows.begin(), take.windows.end(), window) == take.windows.end())
                others.push_back(window);
        }
        for (xcb_window_t window : others)
            asked.push_back(askPlace(c, window));
    }
    std::vector<xcb_get_property_cookie_t> backgroundAsked;
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        backgroundAsked.push_back(xcb_get_property(c, 0, connection_.root(), connection_.atom(name),
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
    }
    std::vector<Below> below;  // bottom to top
    if (placesKnown)
        below = *known_->below;
    for (size_t i = 0; i < others.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
        if (viewable(attributes.get()) && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            g && g->depth >= 24) {
            below.push_back({others[i], outerOf(*g), g->depth == 24});
        }
    }
    // They hold as long as the take's own answers do.
    if (known_ && !placesChanged_ && !windowsChanged_ && known_->windows == take.windows)
        known_->below = below;
    std::vector<xcb_pixmap_t> backgrounds;
    for (auto cookie : backgroundAsked) {
        Reply<xcb_get_property_reply_t> id(xcb_get_property_reply(c, cookie, nullptr));
        if (id && id->format == 32 && id->value_len > 0) {
            auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(id.get()));
            if (pixmap != XCB_NONE)
                backgrounds.push_back(pixmap);
        }
    }

    // Then every picture needed, all asked at once, and painted bottom to top: the
    // background, then each window's own picture. Only what shows is read: nothing below
    // the topmost opaque window that covers the whole area (usually the one application
    // under ours), so a window of ours over a full-screen application costs the server one
    // picture of its size a frame.
    struct Piece {
        PixelRect part;
        xcb_get_image_cookie_t image;
    };
    std::vector<std::vector<Piece>> backgroundPieces(areas.size()), windowPieces(areas.size());
    std::vector<bool> covered(areas.size(), false);
    for (size_t a = 0; a < areas.size(); ++a) {
        const PixelRect& area = areas[a];
        size_t from = 0;
        for (size_t w = 0; w < below.size(); ++w) {
            if (below[w].opaque && below[w].outer.intersect(area) == area) {
                from = w;
                covered[a] = true;
            }
        }
        for (xcb_pixmap_t pixmap : backgrounds) {
            if (covered[a])
                break;
            backgroundPieces[a].push_back(
                {area,
                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(area.x),
                               int16_t(area.y), uint16_t(area.width), uint16_t(area.height), ~0u)});
        }
        for (size_t w = from; w < below.size(); ++w) {
            const Below& window = below[w];
            PixelRect part = window.outer.intersect(area);
            if (part.empty())
                continue;
            xcb_pixmap_t pixmap = xcb_generate_id(c);
            xcb_composite_name_window_pixmap(c, window.window, pixmap);
            windowPieces[a].push_back(
                {part,
                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                               int16_t(part.x - window.outer.x), int16_t(part.y - window.outer.y),
                               uint16_t(part.width), uint16_t(part.height), ~0u)});
            xcb_free_pixmap(c, pixmap);
        }
    }
    // Where no published picture lies below, the desktop's own background is asked for in
    // the same batch rather than in a round trip of its own when first needed (the rare
    // cases this does not foresee, such as a covering window that went, still ask then).
    std::optional<xcb_get_image_cookie_t> tileAsked;
    if (backgrounds.empty() && std::find(covered.begin(), covered.end(), false) != covered.end())
        tileAsked = askDesktopTile();
    std::vector<uint8_t> desktop;
    for (size_t a = 0; a < areas.size(); ++a) {
        const PixelRect& area = areas[a];
        const std::vector<Piece>& pieces = windowPieces[a];
        size_t next = 0;
        // The window that covers the area stands for everything below it, unless it went
        // in the meantime.
        bool painted = covered[a] && copyAnswer(c, pieces[0].image, bgra, region, pieces[0].part);
        if (covered[a])
            next = 1;
        for (const Piece& piece : backgroundPieces[a]) {
            if (painted)
                xcb_discard_reply(c, piece.image.sequence);
            else
                painted = copyAnswer(c, piece.image, bgra, region, piece.part);
        }
        if (!painted && desktop.empty()) {
            desktop = desktopTileOf(c, tileAsked ? *tileAsked : askDesktopTile());
            tileAsked.reset();
        }
        if (!painted && !desktop.empty()) {
            tileInto(bgra, region, area, desktop);
        } else if (!painted) {
            for (int row = 0; row < area.height; ++row) {
                std::memset(
                    bgra +
                        (size_t(area.y - region.y + row) * region.width + (area.x - region.x)) * 4,
                    0, size_t(area.width) * 4);
            }
        }
        for (; next < pieces.size(); ++next)
            copyAnswer(c, pieces[next].image, bgra, region, pieces[next].part);
    }
    if (tileAsked)
        xcb_discard_reply(c, tileAsked->sequence);
}

}  // namespace vm::x11
