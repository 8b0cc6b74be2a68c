#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "platform/x11/screen_space.h"
#include "ui/recording/picker_gestures.h"
#include "ui/recording/recording_picker_model.h"

namespace vm {

class Preferences;
class RecordingPickerBar;

// One screen's overlay while the area picker is open: the screen as it was when the
// picker opened, dimmed except for what would be recorded, which is outlined in red and
// labelled (the display's name and pixel size, the window's application and title, or
// the area's pixel size), with handles to move and resize an area and, on the screen the
// model chooses, the bar. Clicks and drags become changes of the model; everything drawn
// is recomputed from the model. Main thread.
class PickerScreenView : public QWidget {
    Q_OBJECT
  public:
    // `screenshot` is the screen's picture at the toolkit's size; `icon` gives a window's
    // icon (null image when it has none).
    PickerScreenView(RecordingPickerModel& model, Preferences& preferences, Rect screenFrame,
                     uint32_t displayID, std::string displayName, double scale, double dimOpacity,
                     QPixmap screenshot, std::function<QImage(uint32_t window)> icon,
                     QWidget* parent = nullptr);

    uint32_t displayID() const { return displayID_; }
    RecordingPickerBar* bar() const { return bar_; }
    // Redraws when what it shows has changed, and places the bar. Called on every change
    // of the model.
    void modelChanged();
    // The cursor for the pointer's situation.
    void applyCursor();

    // Local (top-left, y down) and global conversions for this screen.
    QRectF toLocal(const Rect& global) const;
    Point toGlobal(QPointF local) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // What the overlay shows; a change of it is what needs a repaint.
    struct Look {
        CaptureMode mode = CaptureMode::fullScreen;
        std::optional<QRectF> clip;
        std::optional<QRectF> area;
        bool pinned = false;
        std::optional<uint32_t> window;
        QString sizeText;
        bool barHere = false;
        bool barOnTop = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    // The pixels that differ between two looks, for repainting only those.
    QRegion changedRegion(const Look& before, const Look& now) const;
    std::optional<QRectF> localClip(const std::optional<Rect>& highlight) const;
    std::optional<QRectF> localArea() const;
    void placeBar();
    void paintScreenChip(QPainter& p, const QRectF& r, bool pinned, double opacity);
    void paintWindowChip(QPainter& p, const CapturableWindow& w, const QRectF& r, bool pinned);
    QSizeF paintPrompt(QPainter& p, QPointF topCentre, bool pinned, const QString& noun,
                       bool measureOnly);
    void paintSizeBadge(QPainter& p, const QRectF& c);
    void paintHandles(QPainter& p, const QRectF& r);
    std::optional<size_t> handleAt(QPointF local) const;

    RecordingPickerModel& model_;
    Rect screenFrame_;
    uint32_t displayID_;
    QString displayName_;
    double scale_;
    QImage screenshot_;
    QImage dimmed_;
    std::function<QImage(uint32_t)> icon_;
    QHash<uint32_t, QImage> icons_;
    RecordingPickerBar* bar_;
    Look shown_;

    enum class Drag { none, pick, move, resize };
    Drag drag_ = Drag::none;
    size_t handle_ = 0;
    QPointF dragStart_;
};

}  // namespace vm
