#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace vm {

namespace media {
class Player;
}

class SymbolButton;

// The track of the preview's scrubber: how much of the movie has played, and a knob that
// a press anywhere on the track moves to, then drags. Reports the fraction of the movie
// (0…1) under the pointer.
class PreviewScrubber : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewScrubber(QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    bool isDragging() const { return dragging_; }
    QSize sizeHint() const override { return {160, 20}; }

  signals:
    void pressed(double fraction);
    void moved(double fraction);
    void released(double fraction);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double fractionAt(double x) const;
    QRectF track() const;

    double fraction_ = 0;
    bool dragging_ = false;
};

// The player's own controls, on a dark strip along the bottom of the picture: play and
// pause (replay once the movie has played to its end), the time played, the scrubber and
// the time left. White on dark in either appearance, as the picture behind them is.
// Main thread.
class PreviewControls : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewControls(media::Player* player, QWidget* parent = nullptr);
    ~PreviewControls() override;

    SymbolButton* playButton() const { return play_; }
    PreviewScrubber* scrubber() const { return scrubber_; }
    QString elapsedText() const;
    QString remainingText() const;
    // The movie has played to its end and stands there: the button replays it.
    bool hasEnded() const { return ended_; }

    // "0:07", "12:03", "1:02:03": whole seconds, rounded down.
    static QString timeText(double seconds);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void playOrPause();
    void showTime(double time);
    void showState();
    double timeAt(double fraction) const;

    QPointer<media::Player> player_;
    SymbolButton* play_;
    QLabel* elapsed_;
    PreviewScrubber* scrubber_;
    QLabel* remaining_;
    bool ended_ = false;
    bool playingBeforeDrag_ = false;
    uint64_t timeObserver_ = 0;
    uint64_t endObserver_ = 0;
};

}  // namespace vm
