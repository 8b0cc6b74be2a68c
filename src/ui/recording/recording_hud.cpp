#include "ui/recording/recording_hud.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "capture/capture_target_store.h"
#include "capture/window_lister.h"
#include "platform/x11/x11_desktop.h"
#include "ui/kit/floating_panel.h"
#include "ui/recording/recording_hud_layout.h"

namespace vm {

namespace {

const QColor kSystemRed(255, 59, 48);

QPainterPath roundedPath(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

}  // namespace

RecordingBorder::RecordingBorder(double cornerRadius, double lineWidth, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), lineWidth_(lineWidth) {
    FloatingPanel::configure(this, FloatingPanel::Input::passedThrough);
}

void RecordingBorder::resizeEvent(QResizeEvent*) {
    // Only the line is part of the window: the inside stays the screen below, even
    // without a compositor.
    QRectF outer(rect());
    QPainterPath ring = roundedPath(outer, cornerRadius_)
                            .subtracted(roundedPath(
                                outer.adjusted(lineWidth_, lineWidth_, -lineWidth_, -lineWidth_),
                                std::max(0.0, cornerRadius_ - lineWidth_)));
    setMask(QRegion(ring.toFillPolygon().toPolygon()));
}

void RecordingBorder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor red = kSystemRed;
    red.setAlphaF(0.9);
    // Stroked inside the edge: the pen's centre line sits half a width in.
    double half = lineWidth_ / 2;
    p.setPen(QPen(red, lineWidth_));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedPath(QRectF(rect()).adjusted(half, half, -half, -half),
                           std::max(0.0, cornerRadius_ - half)));
}

RecordingControl::RecordingControl(Date startedAt, std::optional<std::string> sessionName,
                                   std::function<void()> onStop, QWidget* parent)
    : QWidget(parent),
      startedAt_(startedAt),
      sessionName_(std::move(sessionName)),
      onStop_(std::move(onStop)),
      tick_(new QTimer(this)) {
    FloatingPanel::configure(this, FloatingPanel::Input::accepted);
    Size size = RecordingHudLayout::controlSize(sessionName_.has_value());
    setFixedSize(int(size.width), int(size.height));
    setMask(QRegion(roundedPath(QRectF(rect()), 16).toFillPolygon().toPolygon()));
    tick_->setSingleShot(true);
    connect(tick_, &QTimer::timeout, this, [this] {
        update();
        scheduleTick();
    });
    scheduleTick();
}

void RecordingControl::scheduleTick() {
    // Ticks fall on whole seconds after the start, so the text turns with the clock.
    double elapsed = Date::now().sinceReferenceDate - startedAt_.sinceReferenceDate;
    double next = elapsed < 0 ? -elapsed : 1 - std::fmod(elapsed, 1.0);
    tick_->start(int(std::ceil(next * 1000)) + 1);
}

QString RecordingControl::elapsedText() const {
    double elapsed = Date::now().sinceReferenceDate - startedAt_.sinceReferenceDate;
    return QString::fromStdString(RecordingHudLayout::elapsedText(elapsed));
}

QRect RecordingControl::stopButtonRect() const {
    const int side = 32;
    return QRect(width() - 16 - side, (height() - side) / 2, side, side);
}

void RecordingControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(QColor(0, 0, 0, 184));
    p.drawRoundedRect(r, 16, 16);

    QFont time = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    time.setPointSizeF(QApplication::font().pointSizeF() + 1);
    time.setWeight(QFont::Medium);
    QFont caption = QApplication::font();
    caption.setPointSizeF(QApplication::font().pointSizeF() - 2);
    QFontMetrics timeMetrics(time), captionMetrics(caption);
    int block = timeMetrics.height() + (sessionName_ ? 1 + captionMetrics.height() : 0);
    int top = (height() - block) / 2;

    p.setPen(Qt::NoPen);
    p.setBrush(kSystemRed);
    p.drawEllipse(QRectF(16, top + (timeMetrics.height() - 9) / 2.0, 9, 9));
    p.setFont(time);
    p.setPen(Qt::white);
    p.drawText(QRect(16 + 9 + 7, top, 120, timeMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
               elapsedText());
    if (sessionName_) {
        p.setFont(caption);
        p.setPen(QColor(255, 255, 255, 140));
        QRect line(16, top + timeMetrics.height() + 1, stopButtonRect().left() - 12 - 16,
                   captionMetrics.height());
        QString name = QString::fromStdString(*sessionName_) + ".mov";
        p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                   captionMetrics.elidedText(name, Qt::ElideMiddle, line.width()));
    }

    QRect stop = stopButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(pressed_ ? kSystemRed.darker(120) : kSystemRed);
    p.drawEllipse(stop);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(stop.center().x() - 6.5, stop.center().y() - 6.5, 14, 14), 2.5, 2.5);
}

void RecordingControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = stopButtonRect().contains(event->position().toPoint());
    update();
}

void RecordingControl::mouseReleaseEvent(QMouseEvent* event) {
    bool clicked = pressed_ && stopButtonRect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (clicked && onStop_)
        onStop_();
}

bool RecordingControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (stopButtonRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), "Stop recording", this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

RecordingHUD::RecordingHUD(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), followTimer_(new QTimer(this)) {
    followTimer_->setInterval(100);
    connect(followTimer_, &QTimer::timeout, this, &RecordingHUD::followWindow);
}

RecordingHUD::~RecordingHUD() {
    hide();
}

void RecordingHUD::show(const std::optional<CaptureTarget>& target, Date startedAt,
                        std::optional<std::string> sessionName, std::function<void()> onStop) {
    hide();
    if (!desktop_) {
        if (auto opened = X11Desktop::open())
            desktop_ = std::move(opened.value());
    }
    std::vector<Screen> screens = desktop_ ? desktop_->screens() : std::vector<Screen>{};
    ScreenSpace space = desktop_ ? desktop_->space() : ScreenSpace{};
    bool hideMenuBar = CaptureTargetStore::hideMenuBar(preferences_);
    Rect region = RecordingHudLayout::recordedRegion(target, screens, hideMenuBar);
    RecordingHudLayout::BorderStyle style = RecordingHudLayout::border(target, region);

    border_ = std::make_unique<RecordingBorder>(style.cornerRadius, style.lineWidth);
    border_->setGeometry(FloatingPanel::toQt(style.frame, space));
    FloatingPanel::show(border_.get());

    controlSize_ = RecordingHudLayout::controlSize(sessionName.has_value());
    Point origin =
        RecordingHudLayout::controlOrigin(region, style.wholeScreen, controlSize_, screens);
    control_ =
        std::make_unique<RecordingControl>(startedAt, std::move(sessionName), std::move(onStop));
    control_->move(FloatingPanel::toQt(
                       Rect{origin.x, origin.y, controlSize_.width, controlSize_.height}, space)
                       .topLeft());
    FloatingPanel::show(control_.get());

    if (target && target->kind == CaptureTarget::Kind::window) {
        followedWindow_ = target->window.id;
        followTimer_->start();
    }
}

void RecordingHUD::hide() {
    followTimer_->stop();
    followedWindow_.reset();
    if (border_)
        FloatingPanel::hide(border_.get());
    if (control_)
        FloatingPanel::hide(control_.get());
    border_.reset();
    control_.reset();
}

void RecordingHUD::followWindow() {
    if (!followedWindow_ || !desktop_)
        return;
    std::optional<Rect> f = WindowLister::frame(*desktop_, *followedWindow_);
    if (!f || !(f->width > 1) || !(f->height > 1))
        return;
    ScreenSpace space = desktop_->space();
    QRect border =
        FloatingPanel::toQt(Rect{f->x - 3, f->y - 3, f->width + 6, f->height + 6}, space);
    if (border_ && border_->geometry() != border) {
        border_->setGeometry(border);
        border_->repaint();
    }
    Point o = RecordingHudLayout::controlOrigin(*f, false, controlSize_, desktop_->screens());
    QPoint at = FloatingPanel::toQt(Rect{o.x, o.y, controlSize_.width, controlSize_.height}, space)
                    .topLeft();
    if (control_ && control_->pos() != at)
        control_->move(at);
}

}  // namespace vm
