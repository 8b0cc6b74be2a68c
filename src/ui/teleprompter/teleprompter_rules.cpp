#include "ui/teleprompter/teleprompter_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vm::TeleprompterRules {

std::string helpScript() {
    return "Write or paste your script here.\n"
           "\n"
           "This panel never appears in your recording.\n"
           "\n"
           "\u2022 Drag the \u28ff handle to move it, the bottom-right corner to resize.\n"
           "\u2022 Scroll to read at your own pace, or press \u25b6 for hands-free auto-scroll.\n"
           "\u2022 Adjust opacity and text size from the toolbar.\n"
           "\u2022 Press Ctrl+Alt+P anytime to hide or bring it back.";
}

double slower(double speed) {
    return std::max(speed - kSpeedStep, kMinSpeed);
}
double faster(double speed) {
    return std::min(speed + kSpeedStep, kMaxSpeed);
}
double smallerText(double fontSize) {
    return std::max(fontSize - kFontStep, kMinFontSize);
}
double largerText(double fontSize) {
    return std::min(fontSize + kFontStep, kMaxFontSize);
}

namespace {

std::string shortestDecimal(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::optional<double> number(std::string_view piece) {
    double value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::string formatFrame(const Rect& frame) {
    return shortestDecimal(frame.x) + "," + shortestDecimal(frame.y) + "," +
           shortestDecimal(frame.width) + "," + shortestDecimal(frame.height);
}

std::optional<Rect> parseFrame(std::string_view text) {
    std::vector<double> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            if (auto value = number(piece))
                numbers.push_back(*value);
        }
        start = comma + 1;
    }
    if (numbers.size() != 4)
        return std::nullopt;
    return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<Rect> savedFrame(std::string_view text, const std::vector<Screen>& screens) {
    auto frame = parseFrame(text);
    if (!frame)
        return std::nullopt;
    for (const Screen& screen : screens) {
        if (frame->intersects(screen.frame))
            return frame;
    }
    return std::nullopt;
}

Rect defaultFrame(const Rect& visibleFrame) {
    return {visibleFrame.center().x - kDefaultWidth / 2,
            visibleFrame.maxY() - kDefaultHeight - kTopGap, kDefaultWidth, kDefaultHeight};
}

Rect movedFrame(const Rect& start, double dx, double dy) {
    return {start.x + dx, start.y - dy, start.width, start.height};
}

Rect resizedFrame(const Rect& start, double dx, double dy) {
    const double width = std::max(start.width + dx, kMinWidth);
    const double height = std::max(start.height + dy, kMinHeight);
    return {start.x, start.maxY() - height, width, height};
}

double tickDistance(double speed, double seconds) {
    return speed * seconds;
}

std::optional<double> scrolledOffset(double y, double contentHeight, double visibleHeight,
                                     double distance) {
    const double bottom = std::max(0.0, contentHeight - visibleHeight);
    if (!(y < bottom - 0.5))
        return std::nullopt;
    return std::min(y + distance, bottom);
}

}  // namespace vm::TeleprompterRules
