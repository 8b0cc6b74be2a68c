#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace vm {

// One keystroke's capsule: the text in white on a dark rounded pill with a faint rim,
// 26 × uiScale pixels tall type with 16 × uiScale padding at the sides and 10 × uiScale
// above and below. Made once per distinct keystroke text when a composer is built.
struct KeyCapsule {
    QImage image;  // colour format; its width is the capsule's width
};

// Nothing when the capsule would be less than 1 pixel on a side. Needs a QGuiApplication;
// any thread.
std::optional<KeyCapsule> makeKeyCapsule(const std::string& text, double uiScale);

}  // namespace vm
