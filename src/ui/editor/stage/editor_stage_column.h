#pragma once

#include <QWidget>

#include <optional>

#include "ui/editor/stage/editor_stage_layout.h"

class QVariantAnimation;

namespace vm {

namespace media {
class Player;
}
class EditorStageSplitter;
class EditorTrackStack;
class EditorTracksScroller;
class PreviewStage;
class TransportRow;

// The left column of the editing screen, top to bottom: the preview stage, the transport
// row, the splitter and the scrolling track stack, divided by EditorStageLayout on every
// resize. It keeps the split's view state (the preview's share, the measured track
// height, the fit, a drag's start) and says when the share changes so that the host can
// store it. Main thread.
class EditorStageColumn : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPadding = 18;  // around the column's content (room for the shadow)

    explicit EditorStageColumn(media::Player* player, QWidget* parent = nullptr);

    PreviewStage* stage() const { return stage_; }
    TransportRow* transport() const { return transport_; }
    EditorStageSplitter* splitter() const { return splitter_; }
    EditorTracksScroller* scroller() const { return scroller_; }
    EditorTrackStack* tracks() const { return tracks_; }

    // The stored share of the preview (the host reads it from the preferences).
    void setPlayerFloorFraction(double fraction);
    double playerFloorFraction() const { return floorFraction_; }
    double tracksContentHeight() const { return contentHeight_; }
    // The layout of the last resize.
    const EditorStageLayout& layout() const { return layout_; }

    // A different recording was opened: the next fit is made when its preview is ready.
    void clearFit();
    // The model's output duration; its first rise above 0 fits the stage to the tracks.
    void setOutputDuration(double seconds);
    // While a narration take is under way a shrinking track stack does not refit.
    void setNarrationActive(bool active) { narrationActive_ = active; }

  signals:
    // The user moved the split (drag or double-click reset): store the new share.
    void playerFloorFractionChanged(double fraction);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void relayout();
    void setFraction(double fraction, bool byUser);
    void contentHeightChanged(double height);
    QRect stageRect() const;

    PreviewStage* stage_ = nullptr;
    TransportRow* transport_ = nullptr;
    EditorStageSplitter* splitter_ = nullptr;
    EditorTracksScroller* scroller_ = nullptr;
    EditorTrackStack* tracks_ = nullptr;
    QVariantAnimation* resetAnimation_ = nullptr;

    double floorFraction_ = EditorStageLayout::kDefaultFloorFraction;
    double contentHeight_ = 390;
    StageFit fit_;
    std::optional<double> dragStartHeight_;
    std::optional<double> dragStartFloor_;
    double outputDuration_ = 0;
    bool narrationActive_ = false;
    EditorStageLayout layout_{0, 0, std::nullopt, EditorStageLayout::kDefaultFloorFraction};
    QImage shadow_;
};

}  // namespace vm
