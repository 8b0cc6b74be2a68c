#include "ui/teleprompter/teleprompter_panel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/kit/floating_panel.h"

namespace vm {

namespace {

constexpr double kCornerRadius = 18;

}  // namespace

// Without a compositor: the backdrop painted over the content at 1 − alpha, which is the
// content blended at alpha over the backdrop. Lets every click through to the content.
class TeleprompterPanel::Veil : public QWidget {
  public:
    explicit Veil(TeleprompterPanel* panel) : QWidget(panel), panel_(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        panel_->paintBackdrop(painter, 1 - panel_->alpha());
    }

  private:
    TeleprompterPanel* panel_;
};

TeleprompterPanel::TeleprompterPanel(const Rect& frame, const ScreenSpace& space, bool compositing)
    // A tool window: showing it leaves an open tray window (a popup) open, as showing an
    // ordinary window would close it.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      space_(space),
      compositing_(compositing) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle("Teleprompter");
    if (compositing_)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        veil_ = new Veil(this);
    setFrame(frame);
}

TeleprompterPanel::~TeleprompterPanel() = default;

void TeleprompterPanel::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
    if (veil_)
        veil_->raise();
}

void TeleprompterPanel::setAlpha(double alpha) {
    alpha_ = alpha;
    if (compositing_)
        setWindowOpacity(alpha);
    else
        veil_->update();
}

Rect TeleprompterPanel::frame() const {
    const QRect g = geometry();
    return space_.toGlobal(
        Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())});
}

void TeleprompterPanel::setFrame(const Rect& frame) {
    setGeometry(FloatingPanel::toQt(frame, space_));
}

void TeleprompterPanel::orderFront() {
    if (!compositing_ && !isVisible()) {
        QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            setBackdrop(screen->grabWindow(0), screen->geometry().topLeft());
    }
    FloatingPanel::show(this);
}

void TeleprompterPanel::orderOut() {
    FloatingPanel::hide(this);
}

void TeleprompterPanel::setBackdrop(const QPixmap& picture, QPoint origin) {
    backdrop_ = picture;
    backdropOrigin_ = origin;
    update();
}

void TeleprompterPanel::paintBackdrop(QPainter& painter, double opacity) {
    if (backdrop_.isNull() || opacity <= 0)
        return;
    painter.setOpacity(opacity);
    const qreal ratio = backdrop_.devicePixelRatio();
    const QPoint from = pos() - backdropOrigin_;
    painter.drawPixmap(
        QRectF(rect()), backdrop_,
        QRectF(from.x() * ratio, from.y() * ratio, width() * ratio, height() * ratio));
}

void TeleprompterPanel::paintEvent(QPaintEvent*) {
    // With a compositor the toolkit clears the translucent window before painting.
    if (compositing_)
        return;
    QPainter painter(this);
    paintBackdrop(painter, 1);
}

void TeleprompterPanel::resizeEvent(QResizeEvent*) {
    if (content_)
        content_->setGeometry(rect());
    if (veil_)
        veil_->setGeometry(rect());
    // The card's rounded corners: the screen shows through them even without a compositor.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

void TeleprompterPanel::moveEvent(QMoveEvent*) {
    if (!compositing_)
        update();
}

}  // namespace vm
