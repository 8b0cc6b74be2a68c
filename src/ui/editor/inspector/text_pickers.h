#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/edit_session.h"
#include "models/edit_segments.h"
#include "models/text_animation.h"
#include "ui/editor/inspector/tile_picker.h"

class QLabel;

namespace vm {

class ContinuousSlider;
class EditSession;

// The text bar's popovers for one text segment of the edit: where its card sits, its size
// and colours, and its entrance. Each writes into the segment with the identity it was
// built for (nothing when the edit no longer holds it) and saves as a discrete choice
// does: a value that differs takes one undo snapshot and is saved at once, the value the
// segment already holds changes nothing; a slider drag is one snapshot and one save.
// `edits` must outlive the pickers. Main thread.

// Seconds the animation tile's entrance lasts: the length the video gives a long text
// of two characters; 0 for none.
double animationPreviewLength(TextAnimation animation);
// The state a tile draws `elapsed` seconds after the pointer entered it (none: outside):
// the entrance over its length, then the settled text for 0.8 s, over and over.
TextAnimationFrame animationTileFrame(TextAnimation animation, std::optional<double> elapsed);

// One tile of the animation picker: a sample "Aa" drawn through the animation code of the
// text cards, animating only while the pointer rests on it, and the animation's name.
class AnimationTile : public PickerTile {
    Q_OBJECT

  public:
    AnimationTile(TextAnimation animation, QWidget* parent = nullptr);
    TextAnimation animation() const { return animation_; }
    bool isPlaying() const { return redraw_.isActive(); }
    TextAnimationFrame currentFrame() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

  private:
    TextAnimation animation_;
    QElapsedTimer playingSince_;
    QTimer redraw_;
};

// Twelve tiles under "Entrance", one per animation; a click hands the tile's animation to
// `onPick`, also the one already chosen.
class TextAnimationPicker : public EnumTilePicker<TextAnimation, AnimationTile> {
    Q_OBJECT

  public:
    explicit TextAnimationPicker(std::function<void(TextAnimation)> onPick,
                                 QWidget* parent = nullptr);
};

// The nine places of a card in a 3 × 3 grid; the cell of the segment's anchor (or its
// style's) is marked. A pick sets the anchor, removes a free position, saves and calls
// `onPicked` (the popover closes).
class TextPositionPicker : public QWidget {
    Q_OBJECT

  public:
    TextPositionPicker(EditSession& edits, std::function<void()> onPicked,
                       QWidget* parent = nullptr);
    // The segment the picker edits from now on.
    void setSegment(const Uuid& id);
    void refresh();
    QAbstractButton* cell(TextAnchor anchor) const;

  private:
    EditSession& edits_;
    std::function<void()> onPicked_;
    Uuid id_;
    std::vector<QAbstractButton*> cells_;
};

// A round button showing a colour; a click opens the colour chooser.
class ColorWell : public QAbstractButton {
    Q_OBJECT

  public:
    ColorWell(const QString& label, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override;

  signals:
    void picked(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString label_;
    QColor color_;
};

// Size, text colour, background colour and opacity of a card, and "Reset style".
class TextStylePicker : public QWidget {
    Q_OBJECT

  public:
    TextStylePicker(EditSession& edits, QWidget* parent = nullptr);
    void setSegment(const Uuid& id);
    void refresh();
    ContinuousSlider* sizeSlider() const { return size_; }
    ContinuousSlider* opacitySlider() const { return opacity_; }
    QString sizeText() const;
    QString opacityText() const;
    ColorWell* textColor() const { return textColor_; }
    ColorWell* background() const { return background_; }
    QAbstractButton* resetButton() const { return reset_; }

  private:
    // Each change is an edit of its own, or a step of the slider drag open in drag_.
    EditSession& edits_;
    Uuid id_;
    ContinuousSlider* size_;
    QLabel* sizeValue_;
    ColorWell* textColor_;
    ColorWell* background_;
    ContinuousSlider* opacity_;
    QLabel* opacityValue_;
    QAbstractButton* reset_;
    std::unique_ptr<EditGesture> drag_;  // a drag of the size or opacity slider
};

}  // namespace vm
