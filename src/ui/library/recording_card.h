#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

#include "models/recording_session.h"
#include "services/thumbnail_store.h"

class QVariantAnimation;

namespace vm {

// One cell of the library grid: the recording's still (or a film symbol until the
// thumbnail store has one), its duration, title and second line, with every action on it
// as a signal. Drawn by the card itself; the still is asked of the store only when the
// card is painted, so only cards that scroll into view start a thumbnail. The favourite
// mark and the name are read from the folder each time the card is drawn. Main thread.
class RecordingCard : public QWidget {
    Q_OBJECT

  public:
    // Room around the card for its shadow and its hover growth.
    static constexpr int kMargin = 10;
    static constexpr double kTextAreaHeight = 58;
    static constexpr double kCornerRadius = 14;

    RecordingCard(RecordingSession session, ThumbnailStore& thumbnails, QWidget* parent = nullptr);

    const RecordingSession& session() const { return session_; }
    // The card's height (margins included) for a card `width` wide (margins excluded).
    static int heightForCardWidth(int width);
    // The card's rectangle inside the widget, and the parts that take clicks.
    QRectF cardRect() const;
    QRectF pictureRect() const;
    QRectF playButtonRect() const;
    QRectF editButtonRect() const;
    QRectF favoriteButtonRect() const;
    QRectF trashButtonRect() const;
    bool hovering() const { return hovering_; }
    // Whether `at` (widget coordinates) lies inside the card's rounded outline: only there
    // do the pointer's hover, clicks and context menu reach the card.
    bool insideOutline(QPointF at) const;
    // Shows the context menu at `global` (secondary click).
    void showMenu(const QPoint& global);
    // Hovers exactly while the pointer is over the card now. A card made or moved under a
    // pointer that holds still gets no enter event (the library rebuilds its cards after a
    // click on a heart), nor does a card the pointer left while an alert was open (the
    // window saw none of its moves), so its owner asks it once the card is in place and
    // once the alert has closed.
    void followPointer();

  signals:
    void playRequested();
    void openRequested();
    void revealRequested();
    void renameRequested();
    void deleteRequested();
    void toggleFavoriteRequested();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void setHovering(bool hovering);
    void paintCard(QPainter& painter, const ThumbnailStore::Item& item);
    void paintPicture(QPainter& painter, const ThumbnailStore::Item& item);
    QImage pictureImage(const ThumbnailStore::Item& item);
    static void paintBody(QPainter& painter, const QRectF& card, double hover, bool dark);
    static const QPixmap& restingBody(QSize size, qreal ratio, bool dark);
    static const QImage& roundedTopMask(QSize pixels, qreal ratio);
    void paintPill(QPainter& painter, const QRectF& rect, const QString& title, bool play);

    RecordingSession session_;
    ThumbnailStore& thumbnails_;
    bool hovering_ = false;
    double hoverProgress_ = 0;  // 0 … 1, animated
    QVariantAnimation* hoverAnimation_;
    void paintStill(QPainter& painter, const QImage& image, const QRectF& box);
    const QImage& pictureBase(const ThumbnailStore::Item& item);
    qint64 baseKey_ = 0;
    QImage base_;
    // Everything the resting card shows, and the picture of it.
    struct CacheKey {
        QSize size;
        qreal ratio = 0;
        bool dark = false;
        qint64 palette = 0, image = 0;
        std::optional<double> duration;
        std::optional<QSizeF> pixelSize;
        bool favorite = false;
        QString title;
        std::optional<QString> subtitle;
        bool operator==(const CacheKey&) const = default;
    };
    CacheKey cacheKey_;
    QPixmap picture_;
};

}  // namespace vm
