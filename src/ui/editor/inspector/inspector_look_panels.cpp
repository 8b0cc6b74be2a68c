#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "render/background_presets.h"
#include "render/style_preset.h"
#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/settings_toggle.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/inspector_button.h"
#include "ui/kit/pickers.h"
#include "ui/kit/settings_group.h"

namespace vm {

namespace {

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

std::vector<Rgb> swatchColors(const BackgroundChoice& choice) {
    switch (choice.kind) {
        case BackgroundChoice::Kind::gradient:
            return GradientPreset::preset(choice.payload).swatchColors();
        case BackgroundChoice::Kind::solid:
            return {SolidPreset::preset(choice.payload).color};
        default:
            return {};
    }
}

}  // namespace

InspectorPanel::InspectorPanel(EditSession& edits, QWidget* parent)
    : QWidget(parent), edits_(edits), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
}

StylePanel::StylePanel(EditSession& edits, QWidget* parent) : InspectorPanel(edits, parent) {
    rows()->addWidget(new SectionHeader("Style", "wand.and.stars", this));
    rows()->addWidget(
        captionLabel(QStringLiteral("One-tap looks — background, padding, zoom, cursor."), true));
    std::vector<QWidget*> cards;
    for (const StylePreset& preset : StylePreset::presets()) {
        auto* card = new StyleCard(text(preset.name), swatchColors(preset.previewBackground));
        connect(card, &QAbstractButton::clicked, this,
                [this, &preset] { edits_.applyStylePreset(preset); });
        cards.push_back(card);
    }
    rows()->addWidget(adaptiveGrid(cards, 68, 8, 8));
}

BackgroundPanel::BackgroundPanel(EditSession& edits, const InspectorHooks& hooks, QWidget* parent)
    : InspectorPanel(edits, parent), hooks_(hooks) {
    rows()->addWidget(new SectionHeader("Background", "photo.on.rectangle.angled", this));
    static const BackgroundChoice kKindChoices[] = {
        BackgroundChoice::none(),
        BackgroundChoice::gradient(std::string(kDefaultGradientId)),
        BackgroundChoice::solid("black"),
        BackgroundChoice::animated("nebula"),
        BackgroundChoice::wallpaper(),
    };
    const char* labels[] = {"None", "Gradient", "Color", "Motion", "Wallpaper", "Image"};
    std::vector<QWidget*> pills;
    for (int tag = 0; tag < 6; ++tag) {
        auto* pill = new PillButton(labels[tag]);
        connect(pill, &QAbstractButton::clicked, this, [this, tag] {
            if (tag == 5) {
                this->chooseImage();
            } else {
                edits_.setSetting(&ComposeSettings::background, kKindChoices[tag]);
            }
        });
        kinds_.push_back(pill);
        pills.push_back(pill);
    }
    rows()->addWidget(adaptiveGrid(pills, 86, 6, 6));
    noneCaption_ =
        captionLabel(QStringLiteral("No backdrop — the video fills the frame edge-to-edge."));
    rows()->addWidget(noneCaption_);

    auto makeGrid = [this](std::vector<SwatchButton*>& swatches, auto&& table, auto&& fill,
                           auto&& choice) {
        std::vector<QWidget*> widgets;
        for (const auto& row : table) {
            auto* swatch = new SwatchButton(text(row.name), fill(row));
            std::string id(row.id);
            connect(swatch, &QAbstractButton::clicked, this, [this, id, choice] {
                edits_.setSetting(&ComposeSettings::background, choice(id));
            });
            swatches.push_back(swatch);
            widgets.push_back(swatch);
        }
        QWidget* grid = adaptiveGrid(widgets, 52, 8, 8);
        rows()->addWidget(grid);
        return grid;
    };
    gradientGrid_ = makeGrid(
        gradients_, GradientPreset::presets(),
        [](const GradientPreset& row) -> SwatchButton::Fill {
            return [colors = row.swatchColors()](QPainter& p, const QRectF& r) {
                fillDiagonal(p, r, colors, 0);
            };
        },
        [](const std::string& id) { return BackgroundChoice::gradient(id); });
    solidGrid_ = makeGrid(
        solids_, SolidPreset::presets(),
        [](const SolidPreset& row) -> SwatchButton::Fill {
            return [color = row.color](QPainter& p, const QRectF& r) {
                p.fillRect(r, color.toQColor());
            };
        },
        [](const std::string& id) { return BackgroundChoice::solid(id); });
    motionGrid_ = makeGrid(
        motions_, AnimatedPreset::presets(),
        [](const AnimatedPreset& row) -> SwatchButton::Fill {
            std::vector<Rgb> colors{AnimatedPreset::color(row.hueA, row.sat, row.bri),
                                    AnimatedPreset::color(row.hueB, row.sat, row.bri)};
            return [colors](QPainter& p, const QRectF& r) { fillDiagonal(p, r, colors, 0); };
        },
        [](const std::string& id) { return BackgroundChoice::animated(id); });
    motionCaption_ =
        captionLabel(QStringLiteral("Gently animated — plays in the preview and export."));
    rows()->addWidget(motionCaption_);
    wallpaperCaption_ = captionLabel(QStringLiteral("Uses your current desktop wallpaper."));
    rows()->addWidget(wallpaperCaption_);

    imageRow_ = new QWidget(this);
    auto* imageLayout = new QHBoxLayout(imageRow_);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageName_ = new ElidedLabel(Qt::ElideMiddle, imageRow_);
    imageLayout->addWidget(imageName_, 1);
    auto* change = new QPushButton(QStringLiteral("Change…"), imageRow_);
    connect(change, &QPushButton::clicked, this, &BackgroundPanel::chooseImage);
    imageLayout->addWidget(change);
    rows()->addWidget(imageRow_);

    blur_ = new SliderRow(edits_, "Blur", &ComposeSettings::backgroundBlur, 0, 40, wholeText, this);
    rows()->addWidget(blur_);
    connect(&edits_, &EditSession::changed, this, &BackgroundPanel::refresh);
    refresh();
}

int BackgroundPanel::backgroundKind() const {
    return static_cast<int>(edits_.settings().background.kind);
}

void BackgroundPanel::chooseImage() {
    QString path = hooks_.chooseImage ? hooks_.chooseImage() : QString();
    if (path.isEmpty()) {
        return;
    }
    edits_.setSetting(&ComposeSettings::background,
                      BackgroundChoice::image(QFileInfo(path).absoluteFilePath().toStdString()));
}

void BackgroundPanel::refresh() {
    const BackgroundChoice& background = edits_.settings().background;
    int kind = backgroundKind();
    for (int tag = 0; tag < 6; ++tag) {
        kinds_[tag]->setSelected(tag == kind);
    }
    auto mark = [&](std::vector<SwatchButton*>& swatches, auto&& table, BackgroundChoice::Kind of) {
        std::size_t i = 0;
        for (const auto& row : table) {
            swatches[i++]->setSelected(background.kind == of && background.payload == row.id);
        }
    };
    mark(gradients_, GradientPreset::presets(), BackgroundChoice::Kind::gradient);
    mark(solids_, SolidPreset::presets(), BackgroundChoice::Kind::solid);
    mark(motions_, AnimatedPreset::presets(), BackgroundChoice::Kind::animated);
    noneCaption_->setVisible(kind == 0);
    gradientGrid_->setVisible(kind == 1);
    solidGrid_->setVisible(kind == 2);
    motionGrid_->setVisible(kind == 3);
    motionCaption_->setVisible(kind == 3);
    wallpaperCaption_->setVisible(kind == 4);
    imageRow_->setVisible(kind == 5);
    if (kind == 5) {
        imageName_->setText(QFileInfo(QString::fromStdString(background.payload)).fileName());
    }
    // The composer blurs only pictures (an image file or the desktop's), so the slider is
    // offered only where it changes the frame.
    blur_->setVisible(kind == 4 || kind == 5);
    blur_->refresh();
}

LayoutPanel::LayoutPanel(EditSession& edits, QWidget* parent) : InspectorPanel(edits, parent) {
    rows()->addWidget(new SectionHeader("Layout", "square.dashed", this));
    QStringList aspects;
    for (const auto& [aspect, label] : json::EnumTable<CanvasAspect>::kEntries) {
        aspects << label;
    }
    aspect_ = new SegmentedPicker("Aspect", aspects, this);
    connect(aspect_, &SegmentedPicker::chosen, this, [this](int index) {
        edits_.setSetting(
            &ComposeSettings::aspect,
            json::EnumTable<CanvasAspect>::kEntries[static_cast<std::size_t>(index)].first);
    });
    rows()->addWidget(aspect_);
    padding_ = new SliderRow(
        edits_, "Padding", &ComposeSettings::paddingFraction, 0, 0.16,
        [](double v) { return pct(v, 0, 0.16); }, this);
    rows()->addWidget(padding_);
    corners_ =
        new SliderRow(edits_, "Corners", &ComposeSettings::cornerRadius, 0, 48, wholeText, this);
    rows()->addWidget(corners_);
    shadow_ = new SettingsToggle(edits_, "Shadow", &ComposeSettings::shadow, this);
    rows()->addWidget(shadow_);
    noneCaption_ = captionLabel(
        QStringLiteral("Background is None — the video fills the frame, so these don't apply."));
    rows()->addWidget(noneCaption_);
    QStringList frames;
    for (const auto& [frame, label] : json::EnumTable<WindowFrameStyle>::kEntries) {
        frames << label;
    }
    frame_ = new MenuPicker("Window frame", frames, this);
    connect(frame_, &MenuPicker::chosen, this, [this](int index) {
        edits_.setSetting(
            &ComposeSettings::windowFrame,
            json::EnumTable<WindowFrameStyle>::kEntries[static_cast<std::size_t>(index)].first);
    });
    rows()->addWidget(frame_);
    connect(&edits_, &EditSession::changed, this, &LayoutPanel::refresh);
    refresh();
}

void LayoutPanel::refresh() {
    const ComposeSettings& settings = edits_.settings();
    bool none = settings.background.kind == BackgroundChoice::Kind::none;
    aspect_->setCurrent(static_cast<int>(settings.aspect));
    padding_->refresh();
    corners_->refresh();
    shadow_->refresh();
    for (QWidget* row : {static_cast<QWidget*>(aspect_), static_cast<QWidget*>(padding_),
                         static_cast<QWidget*>(corners_), static_cast<QWidget*>(shadow_)}) {
        row->setEnabled(!none);
    }
    noneCaption_->setVisible(none);
    frame_->setCurrent(static_cast<int>(settings.windowFrame));
}

}  // namespace vm
