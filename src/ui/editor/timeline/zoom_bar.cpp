#include "ui/editor/timeline/zoom_bar.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"

namespace vm {

QString ZoomBar::levelLabel(double level) {
    return QString::asprintf("%.1f×", level);
}

double ZoomBar::pillOpacity(double scale) {
    double t = (scale - 1.2) / 1.8;
    return t >= 0 ? 0.55 + 0.35 * std::min(t, 1.0) : 0.55;
}

ZoomBar::ZoomBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(
          edits, preview, "Zoom timeline", "plus.magnifyingglass", {46, 0.3, 15, false, false},
          {"No zoom moments — use ＋ Add zoom", 12,
           [&edits, this](std::size_t i, bool selected) {
               const ZoomSegment& z = edits.settings().zoomSegments.at(i);
               QColor accent = palette().color(QPalette::Highlight);
               SegmentPillFace face;
               double o = selected ? 1.0 : pillOpacity(z.scale);
               face.top = accent;
               face.top.setAlphaF(static_cast<float>(o));
               face.bottom = accent;
               face.bottom.setAlphaF(static_cast<float>(selected ? 0.82 : o - 0.2));
               face.strokeOpacity = selected ? 0.85 : 0.15;
               face.strokeWidth = selected ? 1.5 : 1;
               face.shadowOpacity = selected ? 0.25 : 0.12;
               face.shadowRadius = selected ? 3 : 1;
               face.symbol = "plus.magnifyingglass";
               face.symbolSize = 9;
               face.text = levelLabel(z.scale);
               face.textFromWidth = 46;
               face.spacing = 3;
               face.rightPadding = 0;
               return face;
           }},
          {[](const EditSession& m) { return spansOf(m.settings().zoomSegments); },
           [](const EditSession& m) { return m.selectedSegmentID(); },
           [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedSegmentID(id); }},
          parent) {
    level_ = addMenuButton("arrow.up.left.and.arrow.down.right", "", [this](QMenu& menu) {
        std::optional<ZoomSegment> z = edits_.selectedSegment();
        if (!z)
            return;
        Uuid id = z->id;
        for (double level : kLevels) {
            QAction* a = menu.addAction(levelLabel(level), this,
                                        [this, id, level] { edits_.setSegmentScale(id, level); });
            if (std::abs(level - z->scale) <= 0.001)
                a->setIcon(icon(this, "checkmark"));
        }
    });
    level_->setToolTip("Zoom level of the selected moment");
    delete_ =
        addDeleteButton("Delete the selected zoom (⌫)", [this] { edits_.deleteSelectedSegment(); });
    add_ = new TimelineBarButton("plus", "Add zoom", this);
    connect(add_, &QToolButton::clicked, this,
            [this] { edits_.addZoom(edits_.playheadSourceTime()); });
    addControl(add_);
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void ZoomBar::refreshControls() {
    std::optional<ZoomSegment> z = edits_.selectedSegment();
    level_->setVisible(z.has_value());
    delete_->setVisible(z.has_value());
    if (z)
        level_->setText(levelLabel(z->scale));
    add_->setEnabled(canAdd());
}

void ZoomBar::fillMenu(QMenu& menu, const Uuid& id) {
    QMenu* levels = menu.addMenu("Level");
    for (double level : kLevels)
        levels->addAction(levelLabel(level), this,
                          [this, id, level] { edits_.setSegmentScale(id, level); });
    menu.addSeparator();
    menu.addAction("Delete Zoom", this, [this, id] {
        edits_.setSelectedSegmentID(id);
        edits_.deleteSelectedSegment();
    });
}

}  // namespace vm
