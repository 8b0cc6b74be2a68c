#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "editor/voiceover_controller.h"

class QPainter;
class QTimer;
class QVariantAnimation;

namespace vm {

class NarrationController;

// The narration microphone's level as a horizontal capsule: a track of the text colour at
// 12 % and, from the left, a fill max(level × width, 2) points wide (so silence shows a
// sliver) in green, orange above 0.7 and red above 0.95. A new level slides there linearly
// over 0.08 s. Main thread.
class VoiceLevelMeter : public QWidget {
    Q_OBJECT

  public:
    explicit VoiceLevelMeter(QWidget* parent = nullptr);

    // Levels outside 0 … 1 (or not a number, shown as 0) show as the nearer bound.
    void setLevel(float level);
    float level() const { return level_; }

    static double clampedLevel(double level);
    static QColor fillColor(double level);
    static double fillWidth(double level, double width);
    // The meter in `rect`, filled to `shown` in the colour of `level`, its track of
    // `trackBase` at 12 %.
    static void paint(QPainter& painter, const QRectF& rect, double shown, double level,
                      const QColor& trackBase);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    float level_ = 0;
    double shown_ = 0;
    QVariantAnimation* slide_ = nullptr;
};

// What the narration is doing, over the editor's preview: "Starting the microphone…",
// the countdown with its hint, the recording pill (a blinking red dot, the elapsed time
// and the section's length, the level meter, the keys), "Saving the take…", and the
// controller's short notices once it is idle again (fading in and out). Draws nothing
// while idle without a notice, and never takes the pointer: clicks reach the preview and
// its handles underneath. Main thread; the controller must outlive the overlay.
class VoiceoverRecordingOverlay : public QWidget {
    Q_OBJECT

  public:
    explicit VoiceoverRecordingOverlay(NarrationController& voice, QWidget* parent = nullptr);

    // The editor's playhead, output seconds.
    void setCurrentTime(double time);

    // "%02d:%02d" of whole minutes and seconds of max(0, seconds), floored; minutes are not
    // wrapped (3725 s reads 62:05).
    static QString clock(double seconds);
    // The recording pill's time texts: the elapsed time from the take's start, and, for a
    // take with a fixed end, "of " and the section's length.
    static QString elapsedText(double currentTime, double start);
    static std::optional<QString> lengthText(const VoiceoverPhase& phase);

    // Where the visible piece lies (empty while nothing is drawn).
    QRectF contentRect() const;
    // The notice's current opacity, 0 … 1.
    double noticeOpacity() const { return noticeOpacity_; }
    double dotOpacity() const;
    // The meter's level as drawn now (it slides to a new level), and where the meter sits
    // in the recording pill.
    double shownLevel() const { return shownLevel_; }
    QRectF meterRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void follow();
    void repaintContent();
    void paintCountdown(QPainter& p, int number);
    void paintRecordingPill(QPainter& p, const VoiceoverPhase& phase);
    void paintBadge(QPainter& p, const QString& text, bool spinner, bool bottom, double opacity);
    QRectF recordingPillRect(const VoiceoverPhase& phase) const;
    QRectF badgeRect(const QString& text, bool spinner, bool bottom) const;

    NarrationController& voice_;
    double currentTime_ = 0;
    QRectF drawn_;
    QString noticeText_;
    double noticeOpacity_ = 0;
    QVariantAnimation* noticeFade_ = nullptr;
    QTimer* ticker_ = nullptr;  // spinner and pulsing dot
    // The countdown's number and the one it replaces while they swap (0 … 1).
    int shownDigit_ = 0;
    std::optional<int> previousDigit_;
    double digitSwap_ = 1;
    QVariantAnimation* digitAnimation_ = nullptr;
    QElapsedTimer pulseClock_;
    double levelTo_ = 0;
    double shownLevel_ = 0;
    QVariantAnimation* levelSlide_ = nullptr;
    bool pulse_ = false;
};

}  // namespace vm
