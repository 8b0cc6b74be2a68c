#include "ui/kit/screen_transition.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace vm {

namespace {

constexpr const char* kName = "screenTransition";

// Both screens as pictures over the host for the length of the swap: it paints every
// pixel itself (the host's background, then the two pictures), so nothing of the screens
// underneath, live or stale, shows through.
class SwapPicture : public QWidget {
  public:
    SwapPicture(QWidget* host, const QRect& place, QPixmap leaving, double leavingScale,
                double comingScale)
        : QWidget(host),
          leaving_(std::move(leaving)),
          leavingScale_(leavingScale),
          comingScale_(comingScale) {
        setObjectName(QStringLiteral("leavingScreen"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(place);
        host->installEventFilter(this);
    }
    void setComing(QPixmap coming) {
        coming_ = std::move(coming);
        update();
    }
    void setProgress(double t) {
        t_ = t;
        update();
    }

  protected:
    // The pictures hold the screens as they looked when the swap began: after an appearance
    // switch they would show the old appearance over the new one, so the swap ends at once.
    // The host hears of the switch; this layer, lying over it, need not.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::PaletteChange) {
            for (auto* running : parentWidget()->findChildren<QVariantAnimation*>(
                     kName, Qt::FindDirectChildrenOnly))
                running->setCurrentTime(running->duration());
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), parentWidget()->palette().color(parentWidget()->backgroundRole()));
        draw(painter, coming_, comingScale_ + (1 - comingScale_) * t_, t_);
        draw(painter, leaving_, 1 + (leavingScale_ - 1) * t_, 1 - t_);
    }

  private:
    // `picture` at `scale` about the centre, at `opacity`.
    void draw(QPainter& painter, const QPixmap& picture, double scale, double opacity) {
        painter.save();
        painter.setOpacity(opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.drawPixmap(QPointF(0, 0), picture);
        painter.restore();
    }

    QPixmap leaving_;
    QPixmap coming_;
    double leavingScale_;
    double comingScale_;
    double t_ = 0;
};

}  // namespace

void transitionScreens(QWidget* host, QWidget* leaving, double leavingScale, QWidget* coming,
                       double comingScale, int milliseconds, const std::function<void()>& swap) {
    // An earlier swap still running ends where it was going.
    for (auto* running : host->findChildren<QVariantAnimation*>(kName, Qt::FindDirectChildrenOnly))
        running->setCurrentTime(running->duration());
    if (!host->isVisible() || leaving->size().isEmpty()) {
        swap();
        return;
    }
    auto* picture =
        new SwapPicture(host, leaving->geometry(), leaving->grab(), leavingScale, comingScale);
    swap();
    picture->raise();
    picture->show();
    // The coming screen is taken once the caller has filled it in (the host may still be
    // loading what it shows when it swaps) and laid out; until then it is all but
    // transparent anyway.
    QTimer::singleShot(0, picture, [picture, screen = QPointer<QWidget>(coming)] {
        if (!screen)
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        picture->setComing(screen->grab());
    });

    auto* animation = new QVariantAnimation(host);
    animation->setObjectName(kName);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture,
                     [picture](const QVariant& value) { picture->setProgress(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, picture, [picture, animation] {
        // Hidden at once: the deletion waits for the event loop, and until then the
        // pictures would still lie over the live screen.
        picture->hide();
        picture->deleteLater();
        animation->setObjectName(QString());
        animation->deleteLater();
    });
    animation->start();
}

}  // namespace vm
