#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include "render/background_presets.h"
#include "ui/editor/inspector/camera_pickers.h"
#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/settings_toggle.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/pickers.h"
#include "ui/kit/settings_group.h"

namespace vm {

namespace {

template <class Enum>
QStringList labels() {
    QStringList list;
    for (const auto& [value, label] : json::EnumTable<Enum>::kEntries) {
        list << label;
    }
    return list;
}

template <class Enum>
Enum entry(int index) {
    return json::EnumTable<Enum>::kEntries[static_cast<std::size_t>(index)].first;
}

}  // namespace

CursorPanel::CursorPanel(EditSession& edits, QWidget* parent) : InspectorPanel(edits, parent) {
    rows()->addWidget(new SectionHeader("Cursor", "cursorarrow", this));
    auto toggle = [this](const char* label, bool ComposeSettings::*field) {
        auto* row = new SettingsToggle(edits_, label, field, this);
        toggles_.push_back(row);
        rows()->addWidget(row);
        return row;
    };
    toggle("Hide cursor", &ComposeSettings::hideCursor);
    size_ = new SliderRow(edits_, "Size", &ComposeSettings::cursorSize, 0.6, 2.0, levelText, this);
    rows()->addWidget(size_);
    smoothing_ = new SliderRow(
        edits_, "Smoothing", &ComposeSettings::cursorSmoothing, 0, 1,
        [](double v) { return pct(v, 0, 1); }, this);
    rows()->addWidget(smoothing_);
    toggle("Click ripples", &ComposeSettings::clickRipples);
    toggle("Highlight cursor", &ComposeSettings::cursorHalo);
    toggle("Click sound", &ComposeSettings::clickSound);
    toggle("Spotlight cursor", &ComposeSettings::cursorSpotlight);
    dim_ = new SliderRow(
        edits_, "Dim", &ComposeSettings::spotlightDim, 0.2, 0.85,
        [](double v) { return pct(v, 0.2, 0.85); }, this);
    rows()->addWidget(dim_);
    keystrokes_ = toggle("Show keystrokes", &ComposeSettings::showKeystrokes);
    connect(&edits_, &EditSession::changed, this, &CursorPanel::refresh);
    refresh();
}

void CursorPanel::refresh() {
    const ComposeSettings& settings = edits_.settings();
    for (SettingsToggle* toggle : toggles_) {
        toggle->refresh();
    }
    size_->setVisible(!settings.hideCursor);
    smoothing_->setVisible(!settings.hideCursor);
    dim_->setVisible(settings.cursorSpotlight);
    const EventsFile* events = edits_.recording().events.get();
    keystrokes_->setVisible(events && events->keystrokes && !events->keystrokes->empty());
    for (SliderRow* row : {size_, smoothing_, dim_}) {
        row->refresh();
    }
}

CameraPanel::CameraPanel(EditSession& edits, QWidget* parent) : InspectorPanel(edits, parent) {
    rows()->addWidget(new SectionHeader("Camera", "person.crop.square.badge.video", this));
    enabled_ = new SettingsToggle(edits_, "Show webcam", &ComposeSettings::cameraEnabled, this);
    rows()->addWidget(enabled_);
    shown_ = new QWidget(this);
    auto* shownRows = new QVBoxLayout(shown_);
    shownRows->setContentsMargins(0, 0, 0, 0);
    shownRows->setSpacing(8);
    rows()->addWidget(shown_);

    position_ = new MenuPicker("Position", labels<PiPPosition>(), shown_);
    connect(position_, &MenuPicker::chosen, this, [this](int index) {
        edits_.setSetting(&ComposeSettings::cameraPosition, entry<PiPPosition>(index));
    });
    shownRows->addWidget(position_);

    shapes_ = new CameraShapePicker(
        [this](CameraShape shape) { edits_.setSetting(&ComposeSettings::cameraShape, shape); },
        shown_);
    shownRows->addWidget(shapes_);
    borders_ = new CameraBorderPicker(
        [this](CameraBorder border) { edits_.setSetting(&ComposeSettings::cameraBorder, border); },
        shown_);
    shownRows->addWidget(borders_);

    width_ = new SliderRow(edits_, "Width", &ComposeSettings::cameraBorderWidth, 1, 12, pixelText,
                           shown_);
    shownRows->addWidget(width_);
    shadow_ = new SettingsToggle(edits_, "Shadow", &ComposeSettings::cameraShadow, shown_);
    shownRows->addWidget(shadow_);
    size_ = new SliderRow(
        edits_, "Size", &ComposeSettings::cameraSize, 0.12, 0.4,
        [](double v) { return pct(v, 0.12, 0.4); }, shown_);
    shownRows->addWidget(size_);
    backdrop_ = new SegmentedPicker("Background", {"None", "Blur", "Scene"}, shown_);
    connect(backdrop_, &SegmentedPicker::chosen, this, [this](int index) {
        edits_.setSetting(&ComposeSettings::cameraBackdrop, entry<CameraBackdrop>(index));
    });
    shownRows->addWidget(backdrop_);
    QStringList scenes;
    for (const GradientPreset& row : GradientPreset::presets()) {
        scenes << QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
    }
    scene_ = new MenuPicker("Scene", scenes, shown_);
    connect(scene_, &MenuPicker::chosen, this, [this](int index) {
        edits_.setSetting(
            &ComposeSettings::cameraScene,
            std::string(GradientPreset::presets()[static_cast<std::size_t>(index)].id));
    });
    shownRows->addWidget(scene_);
    connect(&edits_, &EditSession::changed, this, &CameraPanel::refresh);
    refresh();
}

void CameraPanel::refresh() {
    const ComposeSettings& settings = edits_.settings();
    enabled_->refresh();
    shown_->setVisible(settings.cameraEnabled);
    position_->setCurrent(static_cast<int>(settings.cameraPosition));
    shapes_->setSelection(settings.cameraShape);
    borders_->setSelection(settings.cameraBorder);
    width_->setVisible(settings.cameraBorder != CameraBorder::none);
    width_->refresh();
    shadow_->refresh();
    size_->refresh();
    backdrop_->setCurrent(static_cast<int>(settings.cameraBackdrop));
    scene_->setVisible(settings.cameraBackdrop == CameraBackdrop::scene);
    int scene = -1;
    int index = 0;
    for (const GradientPreset& row : GradientPreset::presets()) {
        if (row.id == settings.cameraScene) {
            scene = index;
        }
        ++index;
    }
    scene_->setCurrent(scene);
}

}  // namespace vm
