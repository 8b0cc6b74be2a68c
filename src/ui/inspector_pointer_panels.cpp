#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include "render/background_presets.h"
#include "render/camera_shape.h"
#include "ui/editor_colors.h"
#include "ui/inspector_blocks.h"
#include "ui/inspector_panels.h"
#include "ui/inspector_text.h"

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

QString capitalized(const char* name) {
    QString text = QString::fromLatin1(name);
    return text.left(1).toUpper() + text.mid(1);
}

// A shape tile: the bubble's own outline, as the composer draws it, on a neutral ground.
SwatchButton::Fill shapeFill(CameraShape shape) {
    return [shape](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, QColor(128, 128, 136, 60));
        double aspect = bubbleAspect(shape);
        double height = rect.height() * 0.7;
        double width = std::min(rect.width() * 0.8, height * aspect);
        height = width / aspect;
        QRectF box(0, 0, width, height);
        box.moveCenter(rect.center());
        std::vector<QPointF> points = outline(
            shape, CanvasRect{box.x(), box.y(), box.width(), box.height()}, 96, height * 0.22);
        QPolygonF polygon;
        for (const QPointF& point : points) {
            // Outlines run with y upwards; mirror them about the box's middle.
            polygon << QPointF(point.x(), 2 * box.center().y() - point.y());
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(210, 214, 224));
        painter.drawPolygon(polygon);
    };
}

// A border swatch: the rim's own gradient; `none` is a crossed-out ground.
SwatchButton::Fill borderFill(CameraBorder border) {
    return [border](QPainter& painter, const QRectF& rect) {
        std::vector<Rgb> colors = borderColors(border);
        if (colors.empty()) {
            painter.fillRect(rect, QColor(128, 128, 136, 60));
            painter.setPen(QPen(QColor(220, 60, 60), 2));
            painter.drawLine(rect.bottomLeft() + QPointF(8, -8), rect.topRight() + QPointF(-8, 8));
            return;
        }
        fillDiagonal(painter, rect, colors, 0);
    };
}

// One tile per case of a webcam look, in declaration order, each writing its case through
// change path 1; the tiles are kept in `tiles` for marking the chosen one.
template <class Enum>
QWidget* chooser(QObject* context, EditorModel& model, Enum ComposeSettings::*field,
                 SwatchButton::Fill (*fill)(Enum), std::vector<SwatchButton*>& tiles,
                 int minWidth) {
    std::vector<QWidget*> widgets;
    for (const auto& entry : json::EnumTable<Enum>::kEntries) {
        Enum value = entry.first;
        auto* tile = new SwatchButton(capitalized(entry.second), fill(value));
        QObject::connect(tile, &QAbstractButton::clicked, context,
                         [&model, field, value] { undoable(model, field, value); });
        tiles.push_back(tile);
        widgets.push_back(tile);
    }
    return adaptiveGrid(widgets, minWidth, 6, 6);
}

}  // namespace

CursorPanel::CursorPanel(EditorModel& model, QWidget* parent) : InspectorPanel(model, parent) {
    rows()->addWidget(new SectionHeader("Cursor", "cursorarrow", this));
    auto toggle = [this](const char* label, bool ComposeSettings::*field) {
        auto* row = new SettingsToggle(model_, label, field, this);
        toggles_.push_back(row);
        rows()->addWidget(row);
        return row;
    };
    toggle("Hide cursor", &ComposeSettings::hideCursor);
    size_ = new SliderRow(model_, "Size", &ComposeSettings::cursorSize, 0.6, 2.0, levelText, this);
    rows()->addWidget(size_);
    smoothing_ = new SliderRow(
        model_, "Smoothing", &ComposeSettings::cursorSmoothing, 0, 1,
        [](double v) { return pct(v, 0, 1); }, this);
    rows()->addWidget(smoothing_);
    toggle("Click ripples", &ComposeSettings::clickRipples);
    toggle("Highlight cursor", &ComposeSettings::cursorHalo);
    toggle("Click sound", &ComposeSettings::clickSound);
    toggle("Spotlight cursor", &ComposeSettings::cursorSpotlight);
    dim_ = new SliderRow(
        model_, "Dim", &ComposeSettings::spotlightDim, 0.2, 0.85,
        [](double v) { return pct(v, 0.2, 0.85); }, this);
    rows()->addWidget(dim_);
    keystrokes_ = toggle("Show keystrokes", &ComposeSettings::showKeystrokes);
    connect(&model_, &EditorModel::changed, this, &CursorPanel::refresh);
    refresh();
}

void CursorPanel::refresh() {
    const ComposeSettings& settings = model_.settings();
    for (SettingsToggle* toggle : toggles_) {
        toggle->refresh();
    }
    size_->setVisible(!settings.hideCursor);
    smoothing_->setVisible(!settings.hideCursor);
    dim_->setVisible(settings.cursorSpotlight);
    const EventsFile* events = model_.events();
    keystrokes_->setVisible(events && events->keystrokes && !events->keystrokes->empty());
    for (SliderRow* row : {size_, smoothing_, dim_}) {
        row->refresh();
    }
}

CameraPanel::CameraPanel(EditorModel& model, QWidget* parent) : InspectorPanel(model, parent) {
    rows()->addWidget(new SectionHeader("Camera", "person.crop.square.badge.video", this));
    enabled_ = new SettingsToggle(model_, "Show webcam", &ComposeSettings::cameraEnabled, this);
    rows()->addWidget(enabled_);
    shown_ = new QWidget(this);
    auto* shownRows = new QVBoxLayout(shown_);
    shownRows->setContentsMargins(0, 0, 0, 0);
    shownRows->setSpacing(8);
    rows()->addWidget(shown_);

    position_ = new MenuPicker("Position", labels<PiPPosition>(), shown_);
    connect(position_, &MenuPicker::chosen, this, [this](int index) {
        undoable(model_, &ComposeSettings::cameraPosition, entry<PiPPosition>(index));
    });
    shownRows->addWidget(position_);

    shownRows->addWidget(captionLabel(QStringLiteral("Shape"), false, shown_));
    shownRows->addWidget(
        chooser(this, model_, &ComposeSettings::cameraShape, shapeFill, shapes_, 52));
    shownRows->addWidget(captionLabel(QStringLiteral("Border"), false, shown_));
    shownRows->addWidget(
        chooser(this, model_, &ComposeSettings::cameraBorder, borderFill, borders_, 31));

    width_ = new SliderRow(model_, "Width", &ComposeSettings::cameraBorderWidth, 1, 12, pixelText,
                           shown_);
    shownRows->addWidget(width_);
    shadow_ = new SettingsToggle(model_, "Shadow", &ComposeSettings::cameraShadow, shown_);
    shownRows->addWidget(shadow_);
    size_ = new SliderRow(
        model_, "Size", &ComposeSettings::cameraSize, 0.12, 0.4,
        [](double v) { return pct(v, 0.12, 0.4); }, shown_);
    shownRows->addWidget(size_);
    backdrop_ = new SegmentedPicker("Background", {"None", "Blur", "Scene"}, shown_);
    connect(backdrop_, &SegmentedPicker::chosen, this, [this](int index) {
        undoable(model_, &ComposeSettings::cameraBackdrop, entry<CameraBackdrop>(index));
    });
    shownRows->addWidget(backdrop_);
    QStringList scenes;
    for (const GradientPreset& row : GradientPreset::presets()) {
        scenes << QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
    }
    scene_ = new MenuPicker("Scene", scenes, shown_);
    connect(scene_, &MenuPicker::chosen, this, [this](int index) {
        undoable(model_, &ComposeSettings::cameraScene,
                 std::string(GradientPreset::presets()[static_cast<std::size_t>(index)].id));
    });
    shownRows->addWidget(scene_);
    connect(&model_, &EditorModel::changed, this, &CameraPanel::refresh);
    refresh();
}

void CameraPanel::refresh() {
    const ComposeSettings& settings = model_.settings();
    enabled_->refresh();
    shown_->setVisible(settings.cameraEnabled);
    position_->setCurrent(static_cast<int>(settings.cameraPosition));
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        shapes_[i]->setSelected(static_cast<std::size_t>(settings.cameraShape) == i);
    }
    for (std::size_t i = 0; i < borders_.size(); ++i) {
        borders_[i]->setSelected(static_cast<std::size_t>(settings.cameraBorder) == i);
    }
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
