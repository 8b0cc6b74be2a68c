#pragma once

#include <QColor>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "timeline/audio_envelope.h"
#include "ui/editor/narration/voiceover_lane.h"
#include "ui/editor/timeline/pill_track_row.h"

class QMenu;
class QVariantAnimation;

namespace vm {

// The narration lane: every narration segment of the edit as a rounded pill on the output
// timeline, packed into lanes where they overlap: a take (green, with its waveform once its
// envelope is in), a mute section (grey, hatched; it silences or lowers the recording's own
// audio), a take whose file has gone (dark, hatched orange with a dashed outline). Each
// pill has a name tag that shortens to fit, a "mixed" badge for a take over the original
// audio, a tooltip and a context menu; the selected one shows trim handles. While a take is
// recorded the pills fade to half and the take grows as a red pill. A white playhead lies
// over everything. Presses go to VoiceoverLaneGesture while the lane is interactive; its
// height follows the lane count.
// Main thread.
class VoiceoverTimelineView : public PillTrackRow<VoiceoverSegment> {
    Q_OBJECT

  public:
    static constexpr double kBaseTrackHeight = 40;
    static constexpr double kEdgeGrab = 15;
    static constexpr double kDisplayFloorDB = -58;

    static const QColor takeColor;
    static const QColor muteColor;

    explicit VoiceoverTimelineView(QWidget* parent = nullptr);

    void setSegments(std::vector<VoiceoverSegment> segments, const TimelineMapping& mapping);
    // The envelopes by a segment's `file`; the map must outlive the lane, and a change of
    // what it holds is followed by an update() of the lane.
    void setEnvelopes(const std::map<std::string, AudioEnvelope>* envelopes);
    void setMissingFiles(const std::set<std::string>& files);
    void setLiveTake(const std::optional<LiveTakeOverlay>& take);
    // Off: presses are ignored and a drag under way ends (saved if it had begun).
    void setInteractive(bool interactive);
    bool isInteractive() const { return interactive_; }
    // Where the pill of segment `index` is drawn now: while the lane's height eases after a
    // change of the lane count, every pill moves and resizes with it from where it stood.
    // None for a segment that is not shown.
    std::optional<PillTrackGeometry<VoiceoverSegment>::Pill> drawnPill(std::size_t index) const;
    // The tooltip at `pos`; empty over empty lane.
    QString toolTipAt(QPointF pos) const;

    // A pill's label: the full text and, where one exists, a shorter one.
    static std::pair<QString, std::optional<QString>> label(const VoiceoverSegment& segment,
                                                            VoiceoverKind kind);
    static QString helpText(const VoiceoverSegment& segment, VoiceoverKind kind);
    static QString emptyText();
    // Which tag fits a pill `width` points wide on a lane `laneHeight` high: 0 the full
    // label, 1 the short one, 2 the icon alone.
    int tagChoice(const VoiceoverSegment& segment, VoiceoverKind kind, double width,
                  double laneHeight) const;
    // Whether a pill shows the "mixed" badge, and whether with its word.
    static bool showsMixedBadge(const VoiceoverSegment& segment, double width);
    static bool mixedBadgeIsWide(double width, double laneHeight);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool takesInput() const override { return interactive_; }
    // The strip between the old and the new playhead: the playhead itself and the
    // waveform bars that changed from ahead to played (or back).
    QRect playheadDamage(double fromTime, double toTime) const override;

  private:
    using Geometry = PillTrackGeometry<VoiceoverSegment>;
    void paintPill(QPainter& p, const Geometry& g, const Geometry::Pill& pill);
    void paintLivePill(QPainter& p, const Geometry& g);
    QRectF livePillRect(const Geometry& g) const;
    double tagWidth(VoiceoverKind kind, const QString* text) const;
    double badgeWidth(bool wide) const;
    void updateHeight(const std::map<Uuid, std::pair<double, double>>& spotsBefore);
    Geometry::Pill eased(const Geometry::Pill& pill) const;

    const std::map<std::string, AudioEnvelope>* envelopes_ = nullptr;
    std::set<std::string> missing_;
    std::optional<LiveTakeOverlay> liveTake_;
    bool interactive_ = true;
    int laneCount_ = 1;
    QVariantAnimation* grow_ = nullptr;
    // The top and height of each pill when the lane's height began to ease, by segment.
    std::map<Uuid, std::pair<double, double>> easedFrom_;
};

}  // namespace vm
