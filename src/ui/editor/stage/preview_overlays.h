#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "base/uuid.h"
#include "models/edit_segments.h"
#include "render/canvas_rect.h"

namespace vm {

class EditGesture;
class EditSession;
class EditorPreview;
class FrameComposer;

// How the preview's canvas (canvasW × canvasH output pixels, origin bottom left, y up)
// lies in a view of W × H points (origin top left, y down): fitted with its aspect kept
// and centred, as the player view draws it. Canvas sizes below 1 count as 1.
struct PreviewMapping {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    double canvasH = 1;

    static PreviewMapping fit(double viewW, double viewH, double canvasW, double canvasH);
    QRectF toView(const CanvasRect& rect) const;
    QPointF toCanvas(QPointF viewPoint) const;
};

// What one press on a blur region does.
struct BlurDragMode {
    enum class Kind { move, resize, miss };
    Kind kind = Kind::miss;
    Uuid id;
    // For resize: which canvas edges follow the pointer (left = min x, bottom = min y).
    bool left = false, right = false, bottom = false, top = false;

    // `rect` moved or resized by the canvas offset (dx, dy). A resize past the opposite edge
    // flips the rectangle, and no side gets shorter than 6 canvas pixels.
    CanvasRect apply(const CanvasRect& rect, QPointF delta) const;
};

// The layer over the preview that outlines the selected text card and drags cards to a
// free position on the canvas. A press on a card selects it and opens an edit gesture; its
// drag moves the card, keeping the grabbed point under the pointer; its release ends the
// gesture (one undo step and one save when the card moved).
// A click on no card clears the text selection. Present only while the preview has a
// composer and no build of it failed. `preview` and `edits` must outlive the overlay. Main
// thread.
class TextManipulationOverlay : public QWidget {
    Q_OBJECT

  public:
    TextManipulationOverlay(EditorPreview& preview, EditSession& edits, QWidget* parent = nullptr);
    ~TextManipulationOverlay() override;

    PreviewMapping mapping() const;
    // One press, in the overlay's coordinates: its first event, a change, its end.
    // `press` says whether a card took the press.
    bool press(QPointF point);
    void drag(QPointF point);
    void release(QPointF point);
    // Whether a card lies under the point (the preview's hit test, last-drawn card first).
    bool hasCardAt(QPointF point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void refresh();

    EditorPreview& preview_;
    EditSession& edits_;
    std::optional<Uuid> dragID_;
    QPointF grab_;  // canvas offset of the press from the card's centre
    std::optional<CanvasRect> ghost_;
    bool missed_ = false;
    QPointF pressAt_;
    std::vector<TextSegment> before_;       // the texts when the press began
    std::unique_ptr<EditGesture> gesture_;  // the drag of a card, from press to release
    // After a drag that moved the card, the ghost stays until the preview built from the
    // edit replaces this one (the frames come from the installed preview until then).
    const FrameComposer* heldUntil_ = nullptr;
};

// The layer over the preview that outlines the blur regions visible at the playhead,
// marks the selected one with corner handles, and moves and resizes regions: a press
// within 10 points of the selected region's edges resizes it, elsewhere on a region moves
// it; a press that grabs a region opens an edit gesture, the settings follow every change,
// the release ends the gesture. A click on nothing clears the selection.
//
// It lies above the text layer and takes every press over the preview; a press goes to
// the topmost thing under it: the selected region's edges, then a text card (cards are
// drawn over the regions), then a region. Presses for a card go to `texts`.
class BlurManipulationOverlay : public QWidget {
    Q_OBJECT

  public:
    BlurManipulationOverlay(EditorPreview& preview, EditSession& edits,
                            TextManipulationOverlay* texts, QWidget* parent = nullptr);
    ~BlurManipulationOverlay() override;

    PreviewMapping mapping() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void refresh();
    // The mode of a press at `point` that is not a text card's.
    BlurDragMode grab(QPointF point) const;
    std::optional<CanvasRect> frameOf(const Uuid& id) const;

    EditorPreview& preview_;
    EditSession& edits_;
    TextManipulationOverlay* texts_;
    enum class Owner { none, blur, text } owner_ = Owner::none;
    BlurDragMode mode_;
    std::optional<CanvasRect> ghost_;
    CanvasRect startRect_;
    QPointF pressAt_;
    std::vector<BlurRegion> before_;            // the regions when the press began
    std::unique_ptr<EditGesture> gesture_;      // the drag of a region, from press to release
    const FrameComposer* heldUntil_ = nullptr;  // as for the text overlay
};

}  // namespace vm
