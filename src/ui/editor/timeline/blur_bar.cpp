#include "ui/editor/timeline/blur_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"

namespace vm {

namespace {

// Blur styles: blur, pixelate, block.
constexpr SegmentKind kRedactStyles[] = {
    {"Frosted", "Frosted", "drop.fill", 0.36, 0.56, 0.78},
    {"Mosaic", "Mosaic", "squareshape.split.3x3", 0.52, 0.44, 0.76},
    {"Solid", "Solid", "rectangle.fill", 0.36, 0.38, 0.44},
};

// One colour of the solid box's swatch row: a 14-point circle ringed in the accent colour
// when it is the box's colour.
class Swatch : public QAbstractButton {
  public:
    Swatch(const QString& hex, QWidget* parent) : QAbstractButton(parent), hex_(hex) {
        setFixedSize(14, 14);
        setToolTip(hex);
        setFocusPolicy(Qt::NoFocus);
    }
    const QString& hex() const { return hex_; }
    void setCurrent(bool current) {
        if (current != current_) {
            current_ = current;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(hex_);
        p.setPen(Qt::NoPen);
        p.setBrush(fill.isValid() ? fill : QColor(Qt::black));
        p.drawEllipse(QRectF(rect()));
        double line = current_ ? 2.5 : 1;
        QColor ring =
            current_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        if (!current_)
            ring.setAlphaF(0.25f);
        p.setPen(QPen(ring, line));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }
    bool hitButton(const QPoint& pos) const override {
        QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 49;
    }

  private:
    QString hex_;
    bool current_ = false;
};

}  // namespace

BlurBar::BlurBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(edits, preview, "Blur", "eye.slash", {40, 0.4, 15, false, true},
                 {"Nothing hidden — use ＋ Blur to cover a password, an email or a name", 10,
                  [&edits](std::size_t i, bool selected) {
                      const BlurRegion& r = edits.settings().blurRegions.at(i);
                      const SegmentKind& k = kindOf(kRedactStyles, r.style);
                      SegmentPillFace face = colouredFace(kindColour(k), selected, k.symbol);
                      face.text = k.label;
                      return face;
                  }},
                 {[](const EditSession& m) { return spansOf(m.settings().blurRegions); },
                  [](const EditSession& m) { return m.selectedBlurID(); },
                  [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedBlurID(id); }},
                 parent) {
    style_ = addMenuButton("", "", [this](QMenu& menu) {
        std::optional<BlurRegion> r = edits_.selectedBlur();
        if (!r)
            return;
        Uuid id = r->id;
        addKindItems<RedactStyle>(
            menu, this, kRedactStyles, r->style,
            [this, id](RedactStyle style) { edits_.setBlurStyle(id, style); });
    });
    style_->setToolTip("How the region hides what's under it");
    strength_ = new QSlider(Qt::Horizontal, this);
    strength_->setRange(0, 1000);
    strength_->setFixedWidth(90);
    strength_->setToolTip("Strength");
    strength_->setFocusPolicy(Qt::NoFocus);
    // A drag of the knob is one gesture: one undo step and one save; a click on the groove
    // is an edit of its own.
    connect(strength_, &QSlider::sliderPressed, this,
            [this] { dragging_ = std::make_unique<EditGesture>(edits_); });
    connect(strength_, &QSlider::sliderReleased, this, [this] { dragging_.reset(); });
    connect(strength_, &QSlider::valueChanged, this, [this](int value) {
        const std::optional<BlurRegion> r = edits_.selectedBlur();
        double strength = value / 1000.0;
        // The slider's own steps: showing the stored strength writes nothing back.
        if (!r || std::abs(r->strength - strength) < 0.0005)
            return;
        edits_.setBlurStrength(r->id, strength);
    });
    addControl(strength_);
    swatches_ = new QWidget(this);
    auto* row = new QHBoxLayout(swatches_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const char* hex : kSwatches) {
        auto* swatch = new Swatch(hex, swatches_);
        row->addWidget(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
            std::optional<Uuid> id = edits_.selectedBlurID();
            if (!id)
                return;
            edits_.setBlurColor(*id, swatch->hex().toStdString());
        });
    }
    addControl(swatches_);
    delete_ = addDeleteButton(
        "Delete the selected blur (⌫)", [this] { edits_.deleteSelectedBlur(); },
        DeleteLabel::symbolOnly);
    add_ = addMenuButton("plus", "Blur", [this](QMenu& menu) {
        for (RedactStyle style : {RedactStyle::blur, RedactStyle::pixelate, RedactStyle::block}) {
            const SegmentKind& k = kindOf(kRedactStyles, style);
            menu.addAction(icon(this, k.symbol), k.label, this,
                           [this, style] { edits_.addBlurRegion(style); });
        }
    });
    add_->setToolTip(
        "Hide part of the screen at the playhead — then drag it into place on the video");
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void BlurBar::refreshControls() {
    std::optional<BlurRegion> r = edits_.selectedBlur();
    bool shown = r.has_value();
    style_->setVisible(shown);
    strength_->setVisible(shown && r->style != RedactStyle::block);
    swatches_->setVisible(shown && r->style == RedactStyle::block);
    delete_->setVisible(shown);
    if (r) {
        QString colour = QString::fromStdString(r->colorHex.value_or(kSwatches[0]));
        for (Swatch* swatch : swatches_->findChildren<Swatch*>())
            swatch->setCurrent(swatch->hex().compare(colour, Qt::CaseInsensitive) == 0);
        const SegmentKind& k = kindOf(kRedactStyles, r->style);
        style_->setSymbol(k.symbol);
        style_->setText(k.label);
        if (!strength_->isSliderDown()) {
            QSignalBlocker quiet(strength_);
            strength_->setValue(
                static_cast<int>(std::lround(std::clamp(r->strength, 0.0, 1.0) * 1000)));
        }
    }
    add_->setEnabled(canAdd());
}

void BlurBar::fillMenu(QMenu& menu, const Uuid& id) {
    QMenu* styles = menu.addMenu("Style");
    for (RedactStyle style : {RedactStyle::blur, RedactStyle::pixelate, RedactStyle::block})
        styles->addAction(kindOf(kRedactStyles, style).label, this,
                          [this, id, style] { edits_.setBlurStyle(id, style); });
    menu.addSeparator();
    menu.addAction("Delete Blur", this, [this, id] {
        edits_.setSelectedBlurID(id);
        edits_.deleteSelectedBlur();
    });
}

}  // namespace vm
