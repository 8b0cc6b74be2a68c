#include "ui/library/recording_card.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>
#include <tuple>

#include "models/duration_text.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/rounded_rect_fill.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_text.h"

namespace vm {

namespace {

const QColor kPink = QColor::fromRgbF(1.0, 0.18, 0.57);

QFont pillFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

double pillWidth(const QFont& base, const QString& title) {
    return QFontMetricsF(pillFont(base)).horizontalAdvance(title) + 12 + 5 + 28;
}

}  // namespace

RecordingCard::RecordingCard(RecordingSession session, ThumbnailStore& thumbnails, QWidget* parent)
    : QWidget(parent),
      session_(std::move(session)),
      thumbnails_(thumbnails),
      hoverAnimation_(new QVariantAnimation(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The painted title, for screen readers.
    setAccessibleName(recordingTitle(session_));
    hoverAnimation_->setDuration(280);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverProgress_ = v.toDouble();
        update();
    });
}

int RecordingCard::heightForCardWidth(int width) {
    return static_cast<int>(std::ceil(width * 9.0 / 16.0 + kTextAreaHeight)) + 2 * kMargin;
}

QRectF RecordingCard::cardRect() const {
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

QRectF RecordingCard::pictureRect() const {
    QRectF card = cardRect();
    return {card.topLeft(), QSizeF(card.width(), card.width() * 9.0 / 16.0)};
}

QRectF RecordingCard::playButtonRect() const {
    QRectF picture = pictureRect();
    const double play = pillWidth(font(), QStringLiteral("Play"));
    const double edit = pillWidth(font(), QStringLiteral("Edit"));
    const double left = picture.center().x() - (play + 10 + edit) / 2;
    return {left, picture.center().y() - 15, play, 30};
}

QRectF RecordingCard::editButtonRect() const {
    QRectF play = playButtonRect();
    return {play.right() + 10, play.top(), pillWidth(font(), QStringLiteral("Edit")), 30};
}

QRectF RecordingCard::trashButtonRect() const {
    QRectF picture = pictureRect();
    return {picture.right() - 12 - 18, picture.bottom() + 10, 18, 18};
}

QRectF RecordingCard::favoriteButtonRect() const {
    return trashButtonRect().translated(-18 - 6, 0);
}

void RecordingCard::setHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    hovering_ = hovering;
    hoverAnimation_->stop();
    hoverAnimation_->setStartValue(hoverProgress_);
    hoverAnimation_->setEndValue(hovering ? 1.0 : 0.0);
    hoverAnimation_->start();
    update();
}

bool RecordingCard::insideOutline(QPointF at) const {
    QPainterPath outline;
    outline.addRoundedRect(cardRect(), kCornerRadius, kCornerRadius);
    return outline.contains(at);
}

void RecordingCard::followPointer() {
    if (isVisible() && insideOutline(mapFromGlobal(QCursor::pos()))) {
        if (!hovering_) {
            setHovering(true);
            hoverAnimation_->stop();
            hoverProgress_ = 1;
            update();
        }
    } else {
        setHovering(false);
    }
}

// The widget is larger than the card by the room its shadow takes; only the card's rounded
// outline is the card to the pointer. An enter comes also when an alert or a menu over the
// window closes, and then tells where the pointer was when it opened: the pointer's place
// now decides.
void RecordingCard::enterEvent(QEnterEvent*) {
    setHovering(insideOutline(mapFromGlobal(QCursor::pos())));
}

void RecordingCard::mouseMoveEvent(QMouseEvent* event) {
    setHovering(insideOutline(event->position()));
}

void RecordingCard::mousePressEvent(QMouseEvent* event) {
    if (!insideOutline(event->position()))
        event->ignore();
}

void RecordingCard::leaveEvent(QEvent*) {
    setHovering(false);
}

void RecordingCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position();
    if (!insideOutline(at)) {
        event->ignore();
        return;
    }
    const bool favorite = session_.isFavorite();
    if (hovering_ || favorite) {
        if (favoriteButtonRect().adjusted(-3, -3, 3, 3).contains(at)) {
            emit toggleFavoriteRequested();
            return;
        }
    }
    if (hovering_ && trashButtonRect().adjusted(-3, -3, 3, 3).contains(at)) {
        emit deleteRequested();
        return;
    }
    if (!pictureRect().contains(at)) {
        return;
    }
    if (!hovering_) {
        emit openRequested();
    } else if (playButtonRect().contains(at)) {
        emit playRequested();
    } else if (editButtonRect().contains(at)) {
        emit openRequested();
    }
}

bool RecordingCard::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    const QPointF at = static_cast<QHelpEvent*>(event)->pos();
    QString help;
    if (hovering_ && playButtonRect().contains(at)) {
        help = QStringLiteral("Watch this recording");
    } else if (hovering_ && editButtonRect().contains(at)) {
        help = QStringLiteral("Open in the editor — backgrounds, zoom, captions, export");
    } else if ((hovering_ || session_.isFavorite()) && favoriteButtonRect().contains(at)) {
        help = session_.isFavorite() ? QStringLiteral("Remove from Favorites")
                                     : QStringLiteral("Add to Favorites");
    } else if (hovering_ && trashButtonRect().contains(at)) {
        help = QStringLiteral("Move to Trash");
    }
    if (help.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), help, this);
    }
    return true;
}

void RecordingCard::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse && !insideOutline(event->pos())) {
        event->ignore();
        return;
    }
    showMenu(event->globalPos());
}

void RecordingCard::showMenu(const QPoint& global) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Play"), this, &RecordingCard::playRequested);
    menu.addAction(QStringLiteral("Edit"), this, &RecordingCard::openRequested);
    menu.addAction(session_.isFavorite() ? QStringLiteral("Remove from Favorites")
                                         : QStringLiteral("Add to Favorites"),
                   this, &RecordingCard::toggleFavoriteRequested);
    menu.addAction(QStringLiteral("Rename…"), this, &RecordingCard::renameRequested);
    menu.addAction(QStringLiteral("Reveal in Files"), this, &RecordingCard::revealRequested);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash"), this, &RecordingCard::deleteRequested);
    menu.exec(global);
}

void RecordingCard::paintStill(QPainter& painter, const QImage& image, const QRectF& box) {
    painter.save();
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    // Shrunk to a few dozen pixels and drawn back enlarged with smoothing, the still
    // becomes the soft backdrop; darkened a little so the still stands out.
    QImage backdrop =
        image.scaled(24, 16, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QSizeF fill = QSizeF(backdrop.size()).scaled(box.size() * 1.2, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center() - QPointF(fill.width() / 2, fill.height() / 2), fill),
                      backdrop);
    painter.fillRect(box, QColor::fromRgbF(0, 0, 0, 0.08));
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    const QSizeF fitted = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    const QRectF still(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    for (int i = 1; i <= 4; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(still.adjusted(-i, -i + 3, i, i + 3), 3 + i, 3 + i);
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.08));
    }
    QPainterPath rounded;
    rounded.addRoundedRect(still, 3, 3);
    painter.save();
    painter.setClipPath(rounded);
    painter.drawImage(still, image);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14), 0.5));
    painter.drawRoundedRect(still.adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
    painter.restore();
}

// The picture's resting layers (gradient, still or film symbol, shade) are drawn into an
// image whose top corners are then cut by a mask shared by every card of that size:
// clipping the card's painter to its rounded outline costs more than the rest of the card
// together. The image without a still is one for all cards; one with a still is kept by
// its card only while it is needed to redraw the card (hovering), since the card keeps a
// picture of itself at rest.
const QImage& RecordingCard::pictureBase(const ThumbnailStore::Item& item) {
    const qreal ratio = devicePixelRatioF();
    const QRectF box = pictureRect();
    const QSize pixels = (box.size() * ratio).toSize();
    const bool hasStill = item.image && !item.image->isNull();
    static QImage filmBase;
    QImage& base = hasStill ? base_ : filmBase;
    const qint64 key = hasStill ? item.image->cacheKey() : 0;
    if (base.size() == pixels && base.devicePixelRatio() == ratio && (!hasStill || baseKey_ == key))
        return base;
    baseKey_ = key;
    base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    base.setDevicePixelRatio(ratio);
    base.fill(Qt::transparent);
    QPainter painter(&base);
    const QRectF local(QPointF(0, 0), box.size());
    QLinearGradient gradient(local.topLeft(), local.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.22, 0.22, 0.22));
    gradient.setColorAt(1, QColor::fromRgbF(0.12, 0.12, 0.12));
    painter.fillRect(local, gradient);
    if (hasStill) {
        paintStill(painter, *item.image, local);
    } else {
        drawSymbol(painter, "film", QRectF(local.center() - QPointF(17, 17), QSizeF(34, 34)),
                   QColor::fromRgbF(1, 1, 1, 0.4));
    }
    QLinearGradient shade(QPointF(0, local.center().y()), QPointF(0, local.bottom()));
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.28));
    painter.fillRect(QRectF(0, local.center().y(), local.width(), local.height() / 2), shade);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, roundedTopMask(pixels, ratio));
    return base;
}

// The resting layers, then the hover layer (cut to the rounded corners again) and the
// badges, which stay clear of the corners.
QImage RecordingCard::pictureImage(const ThumbnailStore::Item& item) {
    QImage image = pictureBase(item).copy();
    QPainter painter(&image);
    painter.translate(-pictureRect().topLeft());
    paintPicture(painter, item);
    if (hoverProgress_ > 0) {
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, roundedTopMask(image.size(), image.devicePixelRatio()));
    }
    return image;
}

void RecordingCard::paintPicture(QPainter& painter, const ThumbnailStore::Item& item) {
    const QRectF picture = pictureRect();
    if (hoverProgress_ > 0) {
        painter.fillRect(picture, QColor::fromRgbF(0, 0, 0, 0.38 * hoverProgress_));
        painter.save();
        painter.setOpacity(hoverProgress_);
        paintPill(painter, playButtonRect(), QStringLiteral("Play"), true);
        paintPill(painter, editButtonRect(), QStringLiteral("Edit"), false);
        painter.restore();
    }
    if (session_.isFavorite()) {
        QRectF badge(picture.left() + 8, picture.top() + 8, 22, 22);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55));
        painter.drawEllipse(badge);
        drawSymbol(painter, "heart.fill", badge.adjusted(5, 5, -5, -5), kPink);
        painter.restore();
    }
    if (item.duration) {
        QFont font = this->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        QString text = QString::fromStdString(durationString(*item.duration));
        QFontMetricsF metrics(font);
        QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        QRectF capsule(picture.right() - 8 - size.width(), picture.bottom() - 8 - size.height(),
                       size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65));
        painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, text);
        painter.restore();
    }
}

void RecordingCard::paintPill(QPainter& painter, const QRectF& rect, const QString& title,
                              bool play) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i <= 3; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.1));
        painter.drawRoundedRect(rect.adjusted(-i, -i + 2, i, i + 2), 15 + i, 15 + i);
    }
    const QColor fill = play ? QColor(Qt::white) : palette().color(QPalette::Highlight);
    const QColor text = play ? QColor(Qt::black) : QColor(Qt::white);
    painter.setBrush(fill);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.15), 0.5));
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const QRectF symbol(rect.left() + 14, rect.center().y() - 6, 12, 12);
    drawSymbol(painter, play ? "play.fill" : "wand.and.stars", symbol, text);
    painter.setFont(pillFont(font()));
    painter.setPen(text);
    painter.drawText(QRectF(symbol.right() + 5, rect.top(), rect.right() - symbol.right() - 5 - 14,
                            rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.restore();
}

// A card at rest is drawn once into a picture kept until something it shows changes; the
// grid scrolls by copying those pictures. A card that is being hovered is drawn afresh at
// each step of its animation.
void RecordingCard::paintEvent(QPaintEvent*) {
    const ThumbnailStore::Item item = thumbnails_.item(session_);
    QPainter painter(this);
    if (hoverProgress_ > 0) {
        paintCard(painter, item);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    CacheKey key{size(),
                 ratio,
                 isDarkAppearance(),
                 palette().cacheKey(),
                 item.image ? item.image->cacheKey() : 0,
                 item.duration,
                 item.pixelSize,
                 session_.isFavorite(),
                 recordingTitle(session_),
                 recordingSubtitle(session_, item.pixelSize)};
    if (!(key == cacheKey_) || picture_.isNull()) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter cache(&picture_);
        paintCard(cache, item);
        cacheKey_ = std::move(key);
        base_ = QImage();
    }
    painter.drawPixmap(0, 0, picture_);
}

void RecordingCard::paintCard(QPainter& painter, const ThumbnailStore::Item& item) {
    const bool dark = isDarkAppearance();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const double scale = 1.0 + 0.02 * hoverProgress_;
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());

    QPainterPath outline;
    outline.addRoundedRect(card, kCornerRadius, kCornerRadius);
    if (hoverProgress_ > 0) {
        paintBody(painter, card, hoverProgress_, dark);
    } else {
        painter.drawPixmap(0, 0, restingBody(size(), devicePixelRatioF(), dark));
    }
    painter.drawImage(pictureRect().topLeft(), pictureImage(item));

    const QRectF picture = pictureRect();
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    QFont titleFont = font();
    titleFont.setWeight(QFont::Medium);
    const QRectF titleRow(card.left() + 12, picture.bottom() + 10, card.width() - 24, 18);
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const double titleWidth = titleRow.width() - 2 * (18 + 6);
    painter.drawText(
        QRectF(titleRow.left(), titleRow.top(), titleWidth, titleRow.height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(titleFont).elidedText(recordingTitle(session_), Qt::ElideRight, titleWidth));
    if (auto subtitle = recordingSubtitle(session_, item.pixelSize)) {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.82);
        painter.setFont(small);
        painter.setPen(secondary);
        QRectF line(titleRow.left(), titleRow.bottom() + 2, titleRow.width(), 16);
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(small).elidedText(*subtitle, Qt::ElideRight, line.width()));
    }
    const bool favorite = session_.isFavorite();
    if (favorite || hoverProgress_ > 0) {
        painter.save();
        painter.setOpacity(favorite ? 1.0 : hoverProgress_);
        drawSymbol(painter, favorite ? "heart.fill" : "heart",
                   favoriteButtonRect().adjusted(1, 1, -1, -1), favorite ? kPink : secondary);
        painter.restore();
    }
    if (hoverProgress_ > 0) {
        painter.save();
        painter.setOpacity(hoverProgress_);
        drawSymbol(painter, "trash", trashButtonRect().adjusted(1, 1, -1, -1), secondary);
        painter.restore();
    }
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void RecordingCard::paintBody(QPainter& painter, const QRectF& card, double hover, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double shadowAlpha = 0.12 + 0.10 * hover;
    const double shadowDrop = 3 + 2 * hover;
    const int spread = static_cast<int>(std::lround(4 + 4 * hover));
    for (int i = spread; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-i, -i + shadowDrop, i, i + shadowDrop), 14 + i,
                              14 + i);
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, shadowAlpha / spread));
    }
    QPainterPath outline;
    outline.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(outline, dark ? QColor::fromRgbF(0.171, 0.171, 0.192) : QColor(Qt::white));
    painter.restore();
}

// Every card of the grid has one size, so the resting shadow and body are drawn once.
const QPixmap& RecordingCard::restingBody(QSize size, qreal ratio, bool dark) {
    static QPixmap body;
    static std::tuple<QSize, qreal, bool> key;
    if (!body.isNull() && key == std::tuple(size, ratio, dark))
        return body;
    key = {size, ratio, dark};
    body = QPixmap(size * ratio);
    body.setDevicePixelRatio(ratio);
    body.fill(Qt::transparent);
    QPainter painter(&body);
    paintBody(painter,
              QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kMargin, kMargin, -kMargin, -kMargin), 0,
              dark);
    return body;
}

// Opaque inside a rectangle with corners of radius 14 at the top and square at the bottom.
const QImage& RecordingCard::roundedTopMask(QSize pixels, qreal ratio) {
    static QImage mask;
    if (mask.size() == pixels && mask.devicePixelRatio() == ratio)
        return mask;
    mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    const QSizeF size = QSizeF(pixels) / ratio;
    fillRoundedRects(mask, {{QRectF(0, 0, size.width(), size.height() + 28), 14}}, Qt::black);
    return mask;
}

}  // namespace vm
