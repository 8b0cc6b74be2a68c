#include "capture/capture_target.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace vm {

std::string_view rawValue(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::fullScreen:
            return "fullScreen";
        case CaptureMode::window:
            return "window";
        case CaptureMode::area:
            return "area";
    }
    return "fullScreen";
}

std::optional<CaptureMode> captureModeFromRaw(std::string_view raw) {
    for (auto mode : {CaptureMode::fullScreen, CaptureMode::window, CaptureMode::area}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

bool CaptureTarget::operator==(const CaptureTarget& o) const {
    if (kind != o.kind)
        return false;
    switch (kind) {
        case Kind::display:
            return display == o.display;
        case Kind::area:
            return display == o.display && rect == o.rect;
        case Kind::window:
            return window == o.window;
    }
    return false;
}

Rect recordedRegion(const Screen& screen, bool hideMenuBar) {
    const Rect& frame = screen.frame;
    if (!hideMenuBar)
        return frame;
    double band = frame.maxY() - screen.visibleFrame.maxY();
    if (band <= 0 || band >= frame.height / 2)
        return frame;
    double s = screen.scale;
    if (s > 0) {
        double p = std::round((frame.height - band) * s);
        if (std::fmod(p, 2.0) != 0)
            band += 1 / s;
    }
    return {frame.x, frame.y, frame.width, frame.height - band};
}

Rect clampArea(const Rect& a, const Rect& b, double m) {
    double w = std::min(b.width, std::max(a.width, std::min(b.width, m)));
    double h = std::min(b.height, std::max(a.height, std::min(b.height, m)));
    double x = std::min(b.maxX() - w, std::max(a.minX(), b.minX()));
    double y = std::min(b.maxY() - h, std::max(a.minY(), b.minY()));
    return {x, y, w, h};
}

namespace {

int evenSide(double side, double scale) {
    double px = std::round(side * scale);
    // Sizes beyond any screen are the caller's fault; keep the arithmetic defined.
    if (!std::isfinite(px) || px < 2)
        return 2;
    if (px > 1 << 20)
        px = 1 << 20;
    int n = static_cast<int>(px);
    return n - n % 2;
}

}  // namespace

PixelSize evenPixelSize(Size points, double scale) {
    return {evenSide(points.width, scale), evenSide(points.height, scale)};
}

bool pointInRect(Point p, const Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

std::optional<CapturableWindow> topmost(const std::vector<CapturableWindow>& frontToBack, Point p) {
    for (const auto& w : frontToBack) {
        if (pointInRect(p, w.frame))
            return w;
    }
    return std::nullopt;
}

const Screen* screenWithDisplayID(const std::vector<Screen>& screens, std::optional<uint32_t> id) {
    if (!id)
        return nullptr;
    for (const auto& s : screens) {
        if (s.displayID == *id)
            return &s;
    }
    return nullptr;
}

const Screen* screenContaining(const std::vector<Screen>& screens, Point p) {
    for (const auto& s : screens) {
        if (pointInRect(p, s.frame))
            return &s;
    }
    return nullptr;
}

const Screen* screenContaining(const std::vector<Screen>& screens, const Rect& r) {
    if (screens.empty())
        return nullptr;
    const Screen* best = &screens.front();
    double bestArea = -1;
    for (const auto& s : screens) {
        Rect i = s.frame.intersection(r);
        double area = i.width * i.height;
        if (area > bestArea) {
            best = &s;
            bestArea = area;
        }
    }
    if (best->frame.intersects(r))
        return best;
    for (const auto& s : screens) {
        if (s.frame.containsClosed(r.center()))
            return &s;
    }
    return &screens.front();
}

std::optional<Rect> regionRect(const CaptureTarget& target, const std::vector<Screen>& screens,
                               bool hideMenuBar) {
    switch (target.kind) {
        case CaptureTarget::Kind::display: {
            const Screen* s = screenWithDisplayID(screens, target.display);
            if (!s)
                return std::nullopt;
            return recordedRegion(*s, hideMenuBar);
        }
        case CaptureTarget::Kind::area:
            return target.rect;
        case CaptureTarget::Kind::window:
            return target.window.frame;
    }
    return std::nullopt;
}

std::string summary(const CaptureTarget& target, const std::vector<Screen>& screens,
                    bool hideMenuBar) {
    std::ostringstream out;
    switch (target.kind) {
        case CaptureTarget::Kind::display: {
            const Screen* s = screenWithDisplayID(screens, target.display);
            if (!s)
                return "Display";
            PixelSize px = evenPixelSize(recordedRegion(*s, hideMenuBar).size(), s->scale);
            out << (s->name.empty() ? "Display" : s->name) << " · " << px.width << " × "
                << px.height;
            break;
        }
        case CaptureTarget::Kind::area:
            out << "Area · " << std::llround(target.rect.width) << " × "
                << std::llround(target.rect.height) << " pt";
            break;
        case CaptureTarget::Kind::window:
            out << target.window.appName;
            if (!target.window.title.empty())
                out << " · " << target.window.title;
            break;
    }
    return out.str();
}

namespace {

std::optional<double> readDouble(std::string_view piece) {
    double value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

std::string shortestDecimal(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

std::optional<SavedArea> parseSavedArea(std::optional<std::string_view> rectText,
                                        std::optional<int64_t> displayID,
                                        const std::vector<Screen>& screens) {
    if (!rectText)
        return std::nullopt;
    std::vector<double> numbers;
    std::string_view rest = *rectText;
    while (!rest.empty()) {
        size_t space = rest.find(' ');
        std::string_view piece = rest.substr(0, space);
        if (auto n = readDouble(piece))
            numbers.push_back(*n);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    if (numbers.size() != 4)
        return std::nullopt;
    if (!displayID || *displayID < 0 || *displayID > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    const Screen* screen = screenWithDisplayID(screens, static_cast<uint32_t>(*displayID));
    if (!screen)
        return std::nullopt;
    Rect rect{numbers[0], numbers[1], numbers[2], numbers[3]};
    return SavedArea{screen->displayID, clampArea(rect, screen->frame, 80)};
}

std::string areaText(const Rect& r) {
    return shortestDecimal(r.x) + " " + shortestDecimal(r.y) + " " + shortestDecimal(r.width) +
           " " + shortestDecimal(r.height);
}

std::optional<uint32_t> resolveSelection(std::optional<uint32_t> current,
                                         std::optional<uint32_t> savedID,
                                         std::optional<std::string_view> savedName,
                                         const std::vector<DisplayInfo>& displays) {
    auto listed = [&](std::optional<uint32_t> id) {
        return id && std::any_of(displays.begin(), displays.end(),
                                 [&](const DisplayInfo& d) { return d.id == *id; });
    };
    if (listed(current))
        return current;
    if (listed(savedID))
        return savedID;
    if (savedName) {
        for (const auto& d : displays) {
            if (d.name == *savedName)
                return d.id;
        }
    }
    if (!displays.empty())
        return displays.front().id;
    return std::nullopt;
}

}  // namespace vm
