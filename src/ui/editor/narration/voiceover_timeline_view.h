#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "timeline/audio_envelope.h"
#include "ui/editor/narration/voiceover_lane.h"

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
// over everything. Presses go to VoiceoverLaneGesture while the lane is interactive; the
// lane writes back only through its actions and its height follows the lane count.
// Main thread.
class VoiceoverTimelineView : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kBaseTrackHeight = 40;
    static constexpr double kEdgeGrab = 15;
    static constexpr double kDisplayFloorDB = -58;

    static const QColor takeColor;
    static const QColor muteColor;

    explicit VoiceoverTimelineView(QWidget* parent = nullptr);

    void setSegments(std::vector<VoiceoverSegment> segments, const TimelineMapping& mapping);
    void setSelectedID(const std::optional<Uuid>& id);
    void setCurrentTime(double time);
    // The envelopes by a segment's `file`; the map must outlive the lane, and a change of
    // what it holds is followed by an update() of the lane.
    void setEnvelopes(const std::map<std::string, AudioEnvelope>* envelopes);
    void setMissingFiles(const std::set<std::string>& files);
    void setLiveTake(const std::optional<LiveTakeOverlay>& take);
    // Off: presses are ignored and a drag under way ends (saved if it had begun).
    void setInteractive(bool interactive);
    void setActions(VoiceoverLaneGesture::Actions actions) { actions_ = std::move(actions); }
    void setMenuFor(std::function<void(QMenu&, const Uuid&)> menuFor) {
        menuFor_ = std::move(menuFor);
    }

    const std::vector<VoiceoverSegment>& segments() const { return segments_; }
    const TimelineMapping& mapping() const { return mapping_; }
    bool isInteractive() const { return interactive_; }
    VoiceoverLaneGeometry geometry() const;
    // Where the pill of segment `index` is drawn now: while the lane's height eases after a
    // change of the lane count, every pill moves and resizes with it from where it stood.
    // None for a segment that is not shown.
    std::optional<VoiceoverLaneGeometry::Pill> drawnPill(std::size_t index) const;
    // Fills `menu` with the context menu of the pill under `pos`; false over empty lane.
    bool fillMenuAt(QMenu& menu, QPointF pos) const;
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    VoiceoverLaneGesture::State state() const;
    void paintPill(QPainter& p, const VoiceoverLaneGeometry& g,
                   const VoiceoverLaneGeometry::Pill& pill);
    void paintLivePill(QPainter& p, const VoiceoverLaneGeometry& g);
    QRectF livePillRect(const VoiceoverLaneGeometry& g) const;
    double tagWidth(VoiceoverKind kind, const QString* text) const;
    double badgeWidth(bool wide) const;
    void updateHeight(const std::map<Uuid, std::pair<double, double>>& spotsBefore);
    VoiceoverLaneGeometry::Pill eased(const VoiceoverLaneGeometry::Pill& pill) const;

    VoiceoverLaneGesture gesture_{kEdgeGrab};
    VoiceoverLaneGesture::Actions actions_;
    std::function<void(QMenu&, const Uuid&)> menuFor_;
    std::vector<VoiceoverSegment> segments_;
    TimelineMapping mapping_{ClipMap({}, 0), 0.1};
    std::optional<Uuid> selectedID_;
    double currentTime_ = 0;
    const std::map<std::string, AudioEnvelope>* envelopes_ = nullptr;
    std::set<std::string> missing_;
    std::optional<LiveTakeOverlay> liveTake_;
    bool interactive_ = true;
    bool pressed_ = false;
    int laneCount_ = 1;
    QVariantAnimation* grow_ = nullptr;
    // The top and height of each pill when the lane's height began to ease, by segment.
    std::map<Uuid, std::pair<double, double>> easedFrom_;
};

}  // namespace vm
