#include "ui/kit/shared_badges.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "ui/kit/brand_mark.h"

namespace vm {

AppIconBadge::AppIconBadge(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    QImage icon = BrandMark::appIcon(static_cast<int>(std::ceil(size_ * ratio)));
    icon.setDevicePixelRatio(ratio);
    painter.drawImage(QRectF(0, 0, size_, size_), icon);
}

namespace {

// Keeps a badge over the empty widget that holds its place in a row.
class BadgePlacer : public QObject {
  public:
    BadgePlacer(QWidget* slot, QWidget* owner, AppIconBadge* badge, int overhang)
        : QObject(badge), slot_(slot), owner_(owner), badge_(badge), overhang_(overhang) {
        slot->installEventFilter(this);
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::LayoutRequest:
                if (slot_ && owner_ && badge_) {
                    QPoint at = slot_->mapTo(owner_, QPoint(0, 0));
                    badge_->move(at - QPoint(overhang_, overhang_));
                    badge_->raise();
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QWidget> slot_, owner_;
    QPointer<AppIconBadge> badge_;
    int overhang_;
};

}  // namespace

AppIconBadge* addOverhangingBadge(QBoxLayout* row, QWidget* owner, int size, int overhang) {
    auto* slot = new QWidget(owner);
    slot->setFixedSize(size - 2 * overhang, size - 2 * overhang);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    auto* badge = new AppIconBadge(size, owner);
    // A soft shadow 2 points down lifts the badge off the header; the overhang gives it room.
    auto* shadow = new QGraphicsDropShadowEffect(badge);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    badge->setGraphicsEffect(shadow);
    new BadgePlacer(slot, owner, badge, overhang);
    return badge;
}

RecordShortcutHint::RecordShortcutHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordShortcutHint"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    const QString text = QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb));
    auto label = [&](const QString& words) {
        auto* part = new QLabel(words, this);
        part->setFont(font);
        part->setStyleSheet(text);
        part->setWordWrap(false);
        row->addWidget(part);
        return part;
    };
    label(QStringLiteral("Press"));
    QLabel* key = label(QStringLiteral("Ctrl+Alt+R"));
    key->setObjectName(QStringLiteral("keyCap"));
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    key->setFont(bold);
    key->setStyleSheet(text +
                       QStringLiteral("background: %1; border-radius: 4px; padding: 1px 4px;")
                           .arg(fill.name(QColor::HexArgb)));
    label(QStringLiteral("to start recording on any screen"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString::fromUtf8(kHelp));
    setAccessibleName(QStringLiteral("Press Ctrl+Alt+R to start recording on any screen"));
}

HoverHighlight::HoverHighlight(QWidget* target, double cornerRadius)
    : QObject(target), target_(target), cornerRadius_(cornerRadius) {
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

bool HoverHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            hovering_ = event->type() == QEvent::Enter;
            target_->update();
            break;
        case QEvent::Paint:
            if (hovering_) {
                QPainter painter(target_);
                painter.setRenderHint(QPainter::Antialiasing);
                QColor fill = target_->palette().color(QPalette::WindowText);
                fill.setAlphaF(0.08);
                QPainterPath path;
                path.addRoundedRect(QRectF(target_->rect()), cornerRadius_, cornerRadius_);
                painter.fillPath(path, fill);
            }
            break;
        default:
            break;
    }
    return false;
}

namespace {

// Adds `amount` to every colour channel of what its widget draws, as a brightness control
// does: transparent pixels stay transparent, and a channel stops at full.
class BrightenEffect : public QGraphicsEffect {
  public:
    BrightenEffect(double amount, QObject* parent) : QGraphicsEffect(parent), amount_(amount) {}

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int add = static_cast<int>(std::lround(amount_ * 255));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(line[x]);
                if (alpha == 0)
                    continue;
                // Premultiplied: the straight colour's step scales with the alpha.
                const int step = add * alpha / 255;
                line[x] = qRgba(std::min(alpha, qRed(line[x]) + step),
                                std::min(alpha, qGreen(line[x]) + step),
                                std::min(alpha, qBlue(line[x]) + step), alpha);
            }
        }
        const QTransform transform = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->setWorldTransform(transform);
    }

  private:
    double amount_;
};

}  // namespace

HoverBrighten::HoverBrighten(QWidget* target)
    : QObject(target), target_(target), effect_(new BrightenEffect(kBrightness, target)) {
    effect_->setEnabled(false);
    target->setGraphicsEffect(effect_);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

bool HoverBrighten::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        hovering_ = event->type() == QEvent::Enter;
        effect_->setEnabled(hovering_);
    }
    return false;
}

}  // namespace vm
