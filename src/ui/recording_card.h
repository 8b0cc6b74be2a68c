#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "models/recording_session.h"
#include "ui/thumbnail_store.h"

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
    // Shows the context menu at `global` (secondary click).
    void showMenu(const QPoint& global);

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
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void setHovering(bool hovering);
    void paintPicture(QPainter& painter, const ThumbnailStore::Item& item);
    void paintPill(QPainter& painter, const QRectF& rect, const QString& title, bool play);

    RecordingSession session_;
    ThumbnailStore& thumbnails_;
    bool hovering_ = false;
    double hoverProgress_ = 0;  // 0 … 1, animated
    QVariantAnimation* hoverAnimation_;
    // The backdrop and the still drawn once at the picture's size in device pixels.
    const QPixmap& stillLayer(const QImage& image, QSizeF size);
    qint64 stillKey_ = 0;
    QPixmap stillLayer_;
};

}  // namespace vm
