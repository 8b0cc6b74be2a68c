#pragma once

#include <QPixmap>

#include <functional>
#include <optional>
#include <vector>

#include "editor/editor_model.h"
#include "editor/narration_controller.h"
#include "timeline/clip_map.h"
#include "ui/editor/timeline/timeline_row.h"
#include "ui/kit/rounded_rect_fill.h"

class QTimer;

namespace vm {

struct TimelineBlock;

// The audio row: the recording's sound along the edited timeline, one block per clip with
// a bar waveform split in tone at the playhead (clips off normal speed are dimmed and
// labelled silent), the stretches narration lowers or replaces veiled and hatched, the
// Remove Silence plan's cuts and, while the panel is open, the threshold as two dashed
// lines, and a status capsule while the audio is read or when there is nothing to draw.
// Pressing or dragging anywhere scrubs: imprecise seeks while moving, a precise one at
// the release. It selects and edits nothing.
//
// Each bar's levels are read once into two cached pictures, all bars played and all
// unplayed; a paint shows the played one left of the first bar whose centre lies past the
// playhead and the unplayed one right of it, so a playhead move repaints only the strip
// between its old and new places. The pictures are remade when the clips, envelope,
// state, size or palette change; the overlays (veil, cuts, threshold) have their own.
// Main thread.
class AudioTimelineView : public TimelineRow {
    Q_OBJECT

  public:
    struct Params {
        double trackHeight = 42;
        double displayFloorDB = -58;
    };

    explicit AudioTimelineView(Params params, QWidget* parent = nullptr);

    void setClips(const std::vector<KeptRange>& clips, double sourceDuration);
    // `envelope` must stay valid until the next call (the model's own envelope).
    void setAudio(const AudioEnvelope* envelope, const AudioTrackState& state);
    void setPendingCuts(const std::vector<SilenceSpan>& cuts);
    void setThresholdDB(std::optional<double> thresholdDB);
    void setReplacedSpans(const std::vector<ReplacedAudioSpan>& spans);
    void setOnSeek(std::function<void(double, bool)> onSeek) { onSeek_ = std::move(onSeek); }

    // The status capsule's text for a state: "Reading audio… 42%" (the percent's whole part,
    // at most 99 while reading), "Reading audio…" up to 2 %, nothing when ready.
    static QString statusText(const AudioTrackState& state);
    // x of the playhead's centre: clamp(time, 0, D) / D × W.
    double playX() const { return xAt(currentTime()); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void pointerPressed(QPointF pos) override;
    void pointerMoved(QPointF pos) override;
    void pointerReleased(QPointF pos) override;
    // The playhead's strips and, between them, the bars that changed from ahead to played.
    QRect playheadDamage(double fromTime, double toTime) const override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Bar {
        double slotLeft, centre;
    };
    bool dark() const;
    void invalidateWaves();
    void invalidateOverlay();
    void paintWaves();
    struct WaveBars {
        std::vector<RoundedRect> peaks, rms;
    };
    void addWaveform(WaveBars& bars, const QRectF& r, const KeptRange& clip);
    void paintOverlay();
    void paintReplacedSpans(QPainter& p, const std::vector<TimelineBlock>& blocks);
    void paintStatus(QPainter& p);
    double splitX(double playX) const;

    Params params_;
    const AudioEnvelope* envelope_ = nullptr;
    const float* envelopeData_ = nullptr;  // the levels the pictures were made from
    AudioTrackState state_;
    std::vector<SilenceSpan> cuts_;
    std::optional<double> thresholdDB_;
    std::vector<ReplacedAudioSpan> spans_;
    std::function<void(double, bool)> onSeek_;

    QPixmap played_, unplayed_, overlay_;  // null when stale
    std::vector<Bar> bars_;                // every bar in x order, made with the pictures
    QTimer* spinner_ = nullptr;            // turns the reading indicator
    int spinnerStep_ = 0;
};

}  // namespace vm
