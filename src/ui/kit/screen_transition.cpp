#include "ui/kit/screen_transition.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vm {

namespace {

// Draws `picture` at `at`, scaled by `scale` about the centre of `area`, at `opacity`.
void drawScaled(QPainter& painter, const QRectF& area, double scale, double opacity,
                const QPixmap& picture, QPointF at) {
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    painter.drawPixmap(at, picture);
    painter.restore();
}

// The coming screen, drawn live at a scale and an opacity.
class ScaleFadeEffect : public QGraphicsEffect {
  public:
    explicit ScaleFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void set(double scale, double opacity) {
        scale_ = scale;
        opacity_ = opacity;
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override {
        // A screen grown past its size needs room for the growth.
        const double grown = std::max(scale_, 1.0);
        const QSizeF size = rect.size() * grown;
        return QRectF(rect.center() - QPointF(size.width(), size.height()) / 2, size);
    }

  protected:
    void draw(QPainter* painter) override {
        // In device pixels, as the toolkit's own effects draw, so the picture is not scaled
        // twice on a high-density screen.
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
        const QTransform transform = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        drawScaled(*painter, QRectF(offset, picture.deviceIndependentSize()), scale_, opacity_,
                   picture, offset);
        painter->setWorldTransform(transform);
    }

  private:
    double scale_ = 1;
    double opacity_ = 1;
};

// The leaving screen's picture over the host.
class LeavingPicture : public QWidget {
  public:
    LeavingPicture(QWidget* host, const QRect& place, QPixmap picture)
        : QWidget(host), picture_(std::move(picture)) {
        setObjectName(QStringLiteral("leavingScreen"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(place);
    }
    void set(double scale, double opacity) {
        scale_ = scale;
        opacity_ = opacity;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawScaled(painter, QRectF(rect()), scale_, opacity_, picture_, QPointF(0, 0));
    }

  private:
    QPixmap picture_;
    double scale_ = 1;
    double opacity_ = 1;
};

constexpr const char* kName = "screenTransition";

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
    auto* picture = new LeavingPicture(host, leaving->geometry(), leaving->grab());
    swap();
    picture->raise();
    picture->show();
    QPointer<ScaleFadeEffect> effect = new ScaleFadeEffect(coming);
    effect->set(comingScale, 0);
    coming->setGraphicsEffect(effect);

    auto* animation = new QVariantAnimation(host);
    animation->setObjectName(kName);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture,
                     [=](const QVariant& value) {
                         const double t = value.toDouble();
                         picture->set(1 + (leavingScale - 1) * t, 1 - t);
                         if (effect)
                             effect->set(comingScale + (1 - comingScale) * t, t);
                     });
    // The coming screen is drawn directly again once it is in place.
    QPointer<QWidget> screen = coming;
    QObject::connect(animation, &QVariantAnimation::finished, picture, [=] {
        if (screen && effect && screen->graphicsEffect() == effect)
            screen->setGraphicsEffect(nullptr);
        picture->deleteLater();
        animation->setObjectName(QString());
        animation->deleteLater();
    });
    animation->start();
}

}  // namespace vm
