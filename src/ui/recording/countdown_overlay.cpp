#include "ui/recording/countdown_overlay.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "capture/capture_target.h"
#include "platform/x11/input_monitor.h"
#include "platform/x11/x11_desktop.h"
#include "ui/kit/floating_panel.h"

namespace vm {

namespace {

constexpr int kPad = 20;
constexpr int kPollMs = 50;
constexpr int kPollsPerNumber = 20;
constexpr double kHintBottom = 18;  // below the hint, above the stack's padding
constexpr double kHintInset = 8;    // around the hint, inside its backing
const char* const kHint = "Press Esc or Ctrl+Alt+R to cancel";

QFont hintFont() {
    QFont f = QApplication::font();
    f.setPixelSize(10);
    return f;
}

}  // namespace

CountdownBadge::CountdownBadge(QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFixedSize(kSide, kSide);
    animation_->setDuration(900);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setAppeared(v.toDouble()); });
    // Only the disc and the hint's backing belong to the window; around them the desktop
    // shows through.
    setMask(QRegion(backing_.toFillPolygon().toPolygon()));
}

QRectF CountdownBadge::hintRect() {
    QFontMetricsF metrics(hintFont());
    const double width = metrics.horizontalAdvance(kHint);
    return {(kSide - width) / 2, kSide - kPad - kHintBottom - metrics.height(), width,
            metrics.height()};
}

QPainterPath CountdownBadge::backing() {
    QPainterPath disc;
    disc.addEllipse(QRectF(kPad, kPad, kSide - 2 * kPad, kSide - 2 * kPad));
    // The one-line hint is wider than the disc where it sits, near the disc's bottom: the
    // disc's dark fill goes on under it as a capsule, so white text never lands on a light
    // desktop.
    QRectF hint = hintRect().adjusted(-kHintInset, -kHintInset / 2, kHintInset, kHintInset / 2);
    QPainterPath capsule;
    capsule.addRoundedRect(hint, hint.height() / 2, hint.height() / 2);
    return disc.united(capsule);
}

void CountdownBadge::setNumber(int number, int total) {
    number_ = number;
    total_ = total;
    animation_->stop();
    setAppeared(0);
    animation_->start();
}

void CountdownBadge::setAppeared(double progress) {
    appeared_ = progress;
    update();
}

void CountdownBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!backdrop_.isNull())
        p.drawPixmap(0, 0, backdrop_);
    else
        p.fillRect(rect(), QColor(40, 40, 40));
    QRectF circle(kPad, kPad, kSide - 2 * kPad, kSide - 2 * kPad);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 178));
    p.drawPath(backing_);

    // The ring grows clockwise from the top as the entrance runs.
    QRectF ring = circle.adjusted(10, 10, -10, -10);
    QPen pen(QColor(255, 59, 48), 8, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (appeared_ > 0)
        p.drawArc(ring, 90 * 16, -int(appeared_ * 360 * 16));

    QFont numberFont = QApplication::font();
    numberFont.setPixelSize(120);
    numberFont.setBold(true);
    p.save();
    p.translate(circle.center());
    double scale = 0.7 + 0.3 * appeared_;
    p.scale(scale, scale);
    p.setOpacity(0.4 + 0.6 * appeared_);
    p.setFont(numberFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(-100, -100, 200, 200), Qt::AlignCenter, QString::number(number_));
    p.restore();

    p.setFont(hintFont());
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(hintRect_, Qt::AlignCenter, kHint);
}

CountdownOverlay::CountdownOverlay(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &CountdownOverlay::poll);
}

CountdownOverlay::~CountdownOverlay() {
    if (badge_)
        finish();
}

Point CountdownOverlay::badgeOrigin(const Rect& frame, Point c) {
    Rect b{frame.x + 8, frame.y + 8, frame.width - 16, frame.height - 16};
    const double half = CountdownBadge::kSide / 2.0, side = CountdownBadge::kSide;
    return {std::min(std::max(c.x - half, b.minX()), std::max(b.minX(), b.maxX() - side)),
            std::min(std::max(c.y - half, b.minY()), std::max(b.minY(), b.maxY() - side))};
}

void CountdownOverlay::run(int seconds, std::optional<Rect> centeredOn,
                           std::function<void(bool)> done) {
    done_ = std::move(done);
    auto desktop = X11Desktop::open();
    std::vector<Screen> screens = desktop ? (*desktop)->screens() : std::vector<Screen>{};
    if (seconds < 1 || screens.empty()) {
        finish();
        return;
    }
    const Screen* screen = centeredOn ? screenContaining(screens, *centeredOn) : &screens.front();
    Point c = centeredOn ? centeredOn->center() : screen->frame.center();
    Point origin = badgeOrigin(screen->frame, c);
    Rect global{origin.x, origin.y, double(CountdownBadge::kSide), double(CountdownBadge::kSide)};
    ScreenSpace space = (*desktop)->space();

    badge_ = std::make_unique<CountdownBadge>();
    FloatingPanel::configure(badge_.get(), FloatingPanel::Input::passedThrough);
    badge_->setBackdrop(FloatingPanel::screenBehind(global, space));
    badge_->setGeometry(FloatingPanel::toQt(global, space));

    qApp->installEventFilter(this);
    // Escape pressed while another application has the keyboard: the global monitor only
    // watches, so the key still reaches that application.
    InputMonitor::Handlers handlers;
    handlers.onButton = [](const ButtonPress&) {};
    QPointer<CountdownOverlay> self(this);
    handlers.onKey = [self](const KeyPress& key) {
        if (key.named != NamedKey::escape)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->cancel();
            },
            Qt::QueuedConnection);
    };
    if (auto monitor = InputMonitor::start(std::move(handlers)))
        globalKeys_ = std::move(monitor.value());

    total_ = seconds;
    showNumber(seconds);
    FloatingPanel::show(badge_.get());
    timer_->start();
}

void CountdownOverlay::showNumber(int n) {
    number_ = n;
    polls_ = 0;
    badge_->setNumber(n, total_);
}

void CountdownOverlay::poll() {
    if (cancelled_ || !badge_)
        return;
    if (++polls_ < kPollsPerNumber)
        return;
    if (number_ > 1)
        showNumber(number_ - 1);
    else
        finish();
}

void CountdownOverlay::cancel() {
    cancelled_ = true;
    if (badge_)
        finish();
}

bool CountdownOverlay::eventFilter(QObject* watched, QEvent* event) {
    // An Escape pressed in one of our windows is the countdown's, the topmost thing: it
    // goes no further, so the window that had the keys (the editor, with a recording
    // open) never takes it as its own. Presses in other applications only reach the
    // monitor, which watches without taking them.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CountdownOverlay::finish() {
    timer_->stop();
    if (badge_) {
        FloatingPanel::hide(badge_.get());
        badge_.reset();
    }
    qApp->removeEventFilter(this);
    globalKeys_.reset();
    if (auto done = std::move(done_)) {
        done_ = nullptr;
        done(!cancelled_);
    }
}

}  // namespace vm
