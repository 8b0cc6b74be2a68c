#include "ui/editor/timeline/scenes_bar.h"

#include <QMenu>

#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"

namespace vm {

namespace {

// Scene modes in menu order: both, cameraOnly, screenOnly.
constexpr SegmentKind kScenes[] = {
    {"Camera + Screen", "Cam + Screen", "rectangle.inset.filled.and.person.filled", 0.18, 0.62,
     0.58},
    {"Camera only", "Camera", "person.crop.rectangle.fill", 0.55, 0.36, 0.86},
    {"Screen only", "Screen", "rectangle.fill", 0.28, 0.53, 0.9},
};

}  // namespace

QString ScenesBar::transitionLabel(double seconds) {
    return seconds == 0 ? QString("Instant") : QString::asprintf("%.2gs", seconds);
}

ScenesBar::ScenesBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(edits, preview, "Scenes", "pin", {40, 0.4, 15, true, false},
                 {"Default: Camera + Screen — use ＋ Scene to switch to Camera / Screen only", 10,
                  [&edits](std::size_t i, bool selected) {
                      const LayoutSegment& s = edits.settings().layoutSegments.at(i);
                      const SegmentKind& k = kindOf(kScenes, s.mode);
                      SegmentPillFace face = colouredFace(kindColour(k), selected, k.symbol);
                      face.text = k.shortLabel;
                      face.textFromWidth = 66;
                      face.rightPadding = 0;
                      return face;
                  }},
                 {[](const EditSession& m) { return spansOf(m.settings().layoutSegments); },
                  [](const EditSession& m) { return m.selectedLayoutID(); },
                  [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedLayoutID(id); }},
                 parent) {
    mode_ = addMenuButton("", "", [this](QMenu& menu) {
        std::optional<LayoutSegment> s = edits_.selectedLayout();
        addKindItems<CameraLayout>(menu, this, kScenes, s ? std::optional(s->mode) : std::nullopt,
                                   [this](CameraLayout mode) {
                                       if (std::optional<Uuid> id = edits_.selectedLayoutID())
                                           edits_.setSceneMode(*id, mode);
                                   });
    });
    mode_->setToolTip("What this scene shows");
    delete_ =
        addDeleteButton("Delete the selected scene (⌫)", [this] { edits_.deleteSelectedScene(); });
    transition_ = addMenuButton("timer", "", [this](QMenu& menu) {
        double current = edits_.settings().sceneTransition;
        for (double length : kTransitions) {
            QAction* a = menu.addAction(transitionLabel(length), this,
                                        [this, length] { edits_.setSceneTransition(length); });
            if (std::abs(length - current) <= 0.01)
                a->setIcon(icon(this, "checkmark"));
        }
    });
    transition_->setToolTip("How long scene changes take to animate");
    add_ = addMenuButton("pin.fill", "Scene", [this](QMenu& menu) {
        for (CameraLayout mode :
             {CameraLayout::cameraOnly, CameraLayout::both, CameraLayout::screenOnly}) {
            const SegmentKind& k = kindOf(kScenes, mode);
            menu.addAction(icon(this, k.symbol), k.label, this,
                           [this, mode] { edits_.addScene(edits_.playheadSourceTime(), mode); });
        }
    });
    add_->setToolTip("Pin a Camera / Screen layout at the playhead, with animated transitions");
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void ScenesBar::refreshControls() {
    std::optional<LayoutSegment> s = edits_.selectedLayout();
    mode_->setVisible(s.has_value());
    delete_->setVisible(s.has_value());
    if (s) {
        const SegmentKind& k = kindOf(kScenes, s->mode);
        mode_->setSymbol(k.symbol);
        mode_->setText(k.shortLabel);
    }
    transition_->setText(transitionLabel(edits_.settings().sceneTransition));
    add_->setEnabled(canAdd());
}

void ScenesBar::fillMenu(QMenu& menu, const Uuid& id) {
    menu.addAction("Delete Scene", this, [this, id] {
        edits_.setSelectedLayoutID(id);
        edits_.deleteSelectedScene();
    });
}

}  // namespace vm
