#include "ui/editor/inspector/camera_pickers.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariantAnimation>

#include "render/camera_shape.h"

namespace vm {

namespace {

QColor primary(const QWidget& widget, double alpha) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(float(alpha));
    return color;
}

QString capitalized(const char* name) {
    QString text = QString::fromLatin1(name);
    return text.left(1).toUpper() + text.mid(1);
}

template <class Enum>
QString nameOf(Enum value) {
    for (const auto& [v, name] : json::EnumTable<Enum>::kEntries) {
        if (v == value)
            return capitalized(name);
    }
    return {};
}

// The composer's outline of `shape` in the largest box of the shape's aspect centred in
// `frame`, rows downwards.
QPolygonF shapePolygon(CameraShape shape, const QRectF& frame) {
    const double m = bubbleAspect(shape);
    QRectF box = frame.width() / frame.height() > m
                     ? QRectF(0, 0, frame.height() * m, frame.height())
                     : QRectF(0, 0, frame.width(), frame.width() / m);
    box.moveCenter(frame.center());
    QPolygonF polygon;
    for (const QPointF& p : outline(shape, CanvasRect{-1, -1, 2, 2}, 120, 0.22))
        polygon << QPointF(box.center().x() + p.x() * box.width() / 2,
                           box.center().y() - p.y() * box.height() / 2);
    return polygon;
}

}  // namespace

// --- Shapes

CameraShapeTile::CameraShapeTile(CameraShape shape, QWidget* parent)
    : PickerTile(parent), shape_(shape) {
    setText(nameOf(shape));
    setToolTip(text());
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CameraShapeTile::sizeHint() const {
    QFont small = font();
    small.setPixelSize(9);
    return {40, 6 + 26 + 4 + QFontMetrics(small).height() + 6};
}

void CameraShapeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ground = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary(*this, isSelected() ? 0.1 : isHovered() ? 0.07 : 0.04));
    painter.drawRoundedRect(ground, 8, 8);

    const QRectF frame((width() - 30) / 2.0, 6, 30, 26);
    const QColor accent = palette().color(QPalette::Highlight);
    QLinearGradient fill(frame.topLeft(), frame.bottomRight());
    if (isSelected()) {
        QColor faded = accent;
        faded.setAlphaF(0.7f);
        fill.setColorAt(0, accent);
        fill.setColorAt(1, faded);
    } else {
        fill.setColorAt(0, primary(*this, 0.55));
        fill.setColorAt(1, primary(*this, 0.32));
    }
    painter.setBrush(fill);
    painter.drawPolygon(shapePolygon(shape_, frame));

    QFont small = font();
    small.setPixelSize(9);
    small.setWeight(QFont::Medium);
    painter.setFont(small);
    painter.setPen(isSelected() ? primary(*this, 1) : palette().color(QPalette::PlaceholderText));
    painter.drawText(QRectF(0, frame.bottom() + 4, width(), height() - frame.bottom() - 4),
                     Qt::AlignHCenter | Qt::AlignTop, text());
    if (isSelected()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1.5));
        painter.drawRoundedRect(ground, 8, 8);
    }
}

CameraShapePicker::CameraShapePicker(std::function<void(CameraShape)> onPick, QWidget* parent)
    : EnumTilePicker(QStringLiteral("Shape"), {.spacing = 6, .shareWidth = true}, std::move(onPick),
                     parent) {}

// --- Rims

RimSwatch::RimSwatch(CameraBorder border, QWidget* parent)
    : PickerTile(parent), border_(border), growth_(new QVariantAnimation(this)) {
    const QString name = nameOf(border);
    setToolTip(name);
    setAccessibleName(name);
    setFixedSize(sizeHint());
    growth_->setDuration(120);
    growth_->setEasingCurve(QEasingCurve::OutCubic);
    connect(growth_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
}

QSize RimSwatch::sizeHint() const {
    // The 27-point sample with room for its growth.
    return {30, 30};
}

void RimSwatch::hoverChanged() {
    growth_->stop();
    growth_->setStartValue(scale_);
    growth_->setEndValue(isHovered() ? 1.08 : 1.0);
    growth_->start();
}

bool RimSwatch::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 13.5 * 13.5 * scale_ * scale_;
}

void RimSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale_, scale_);
    const QRectF face(-11, -11, 22, 22);
    painter.setPen(Qt::NoPen);
    const std::vector<Rgb> stops = borderColors(border_);
    if (stops.empty()) {
        painter.setBrush(primary(*this, 0.06));
        painter.drawEllipse(face);
        // The "none" mark: a circle crossed by a slash.
        const QColor mark = palette().color(QPalette::PlaceholderText);
        painter.setPen(QPen(mark, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-6, -6, 12, 12));
        painter.drawLine(QPointF(-4.2, 4.2), QPointF(4.2, -4.2));
    } else {
        QLinearGradient fill(face.topLeft(), face.bottomRight());
        for (std::size_t i = 0; i < stops.size(); ++i)
            fill.setColorAt(double(i) / double(stops.size() - 1), stops[i].toQColor());
        painter.setBrush(fill);
        painter.drawEllipse(face);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary(*this, 0.15), 0.5));
    painter.drawEllipse(face.adjusted(0.25, 0.25, -0.25, -0.25));
    if (isSelected()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawEllipse(QRectF(-12.5, -12.5, 25, 25));
    }
}

CameraBorderPicker::CameraBorderPicker(std::function<void(CameraBorder)> onPick, QWidget* parent)
    : EnumTilePicker(QStringLiteral("Border"), {.spacing = 4}, std::move(onPick), parent) {}

}  // namespace vm
