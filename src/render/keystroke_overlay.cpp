#include "render/keystroke_overlay.h"

#include <algorithm>

#include "render/keystroke_row.h"

namespace vm {

KeystrokeOverlay::KeystrokeOverlay(const EventsFile& events, bool show, double uiScale)
    : uiScale_(uiScale) {
    if (!show || !events.keystrokes || events.keystrokes->empty())
        return;
    sortedKeys_ = *events.keystrokes;
    std::stable_sort(sortedKeys_.begin(), sortedKeys_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.t < b.t; });
    for (const KeyEvent& key : sortedKeys_) {
        times_.push_back(key.t);
        if (keyImages_.count(key.text))
            continue;
        if (auto capsule = makeKeyCapsule(key.text, uiScale))
            keyImages_.emplace(key.text, std::move(*capsule));
    }
}

void KeystrokeOverlay::draw(QPainter& painter, double t, int canvasW, int canvasH) const {
    std::vector<const KeyEvent*> row;
    std::vector<int> widths;
    for (size_t index : visibleKeystrokes(times_, t)) {
        const KeyEvent& key = sortedKeys_[index];
        auto found = keyImages_.find(key.text);
        if (found == keyImages_.end())
            continue;
        row.push_back(&key);
        widths.push_back(found->second.image.width());
    }
    if (row.empty())
        return;
    const CapsuleRow placement = capsuleRow(widths, canvasW, canvasH, uiScale_);
    painter.save();
    for (size_t i = 0; i < row.size(); ++i) {
        const QImage& image = keyImages_.at(row[i]->text).image;
        painter.setOpacity(keystrokeOpacity(t - row[i]->t));
        painter.drawImage(QPointF(placement.lefts[i], canvasH - placement.bottom - image.height()),
                          image);
    }
    painter.restore();
}

}  // namespace vm
